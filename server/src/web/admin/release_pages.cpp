/*
 * Shows the releases and handles publishing and withdrawing one. A change that succeeds answers
 * with a redirection whose query names what was done, and ShowReleases turns that query into the
 * notice, so reloading repeats a GET and not the change. A change that fails renders the list at
 * once with the problem and an error status.
 */
#include "web/admin/release_pages.h"

#include "campaign/campaign_store.h"
#include "campaign/release_upload.h"
#include "web/admin/release_views.h"
#include "web/http_exchange.h"

namespace voxserver {
namespace {

// A part that is absent and one that is empty both come out as ""; telling whether that will do is
// left to the publishing step.
std::string PartText(const HttpRequest& request, const char* name) {
    const FormPart* part = request.Part(name);
    return part ? part->data : "";
}

PageResult WithError(Database& db, int status, const std::string& error) {
    // The empty query keeps any notice of an earlier success off the error page.
    PageResult page = ShowReleases(db, {});
    page.status = status;
    page.view.set("problem", Shown(error));
    return page;
}

// What programs are offered now, after a change.
std::string OfferedNow(Database& db) {
    Campaign campaign;
    std::string error;
    // Read after the withdrawal, so this is the release that is current now, if there is one. The
    // text begins with a semicolon because it continues the notice: "...no longer offered;
    // programs older than 1.2 are offered that release."
    if (LoadCampaign(db, campaign, error) && campaign.release) {
        return "; programs older than " + campaign.release->version + " are offered that release";
    }
    return "";
}

} // namespace

PageResult ShowReleases(Database& db, const FormValues& query) {
    mustache::data view = ReleasesView(ListReleases(db));
    std::string done = ValueOf(query, "done");
    std::string version = ValueOf(query, "version");
    // Any other value of done, or none, leaves the notice at the false that ReleasesView set.
    if (done == "published") {
        view.set("notice", "Published version " + version +
                               "; programs older than it are offered the upgrade.");
    } else if (done == "withdrawn") {
        view.set("notice", "Withdrew version " + version + "; it is no longer offered" +
                               OfferedNow(db) + ".");
    }
    return PageResult::Page(200, "Releases", "releases", view);
}

PageResult UploadRelease(Database& db, const HttpRequest& request, const ReleaseTrust& trust,
                         const AuditActor& by) {
    const FormPart* program = request.Part("program");
    if (request.partsBroken || !program) {
        return WithError(db, 400, "The upload did not arrive whole; choose the file again.");
    }
    ReleaseUpload upload{PartText(request, "version"),
                         program->fileName.empty() ? "the program" : program->fileName,
                         program->data, PartText(request, "note")};
    std::string error;
    if (!PublishUploadedRelease(db, upload, trust, by, error)) {
        PageResult page = WithError(db, 422, error);
        // Puts back what was typed. The file has to be chosen again, since browsers do not let a
        // page fill in a file field.
        page.view.set("version", Shown(upload.version));
        page.view.set("note", Shown(upload.note));
        return page;
    }
    return PageResult::SeeOther("/releases?done=published&version=" + upload.version);
}

PageResult WithdrawReleasePage(Database& db, const FormValues& form, const AuditActor& by) {
    std::string version = ValueOf(form, "version");
    std::string error;
    if (!WithdrawRelease(db, version, error, &by)) {
        return WithError(db, 409, error);
    }
    return PageResult::SeeOther("/releases?done=withdrawn&version=" + version);
}

} // namespace voxserver
