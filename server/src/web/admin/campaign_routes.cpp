/*
 * Connects the route table to the campaign's page functions, which know nothing of the call: they
 * take a database, form values and an actor, and return a PageResult. Most handlers go through
 * Serve, which lends the page the connection and passes its result to Answer. Answer alone decides
 * whether that becomes a redirect, a download or a rendered template. Session, role and CSRF token
 * have been checked before any of these run.
 */
#include "web/admin/campaign_routes.h"

#include "storage/audit.h"
#include "web/admin/action_pages.h"
#include "web/admin/admin_call.h"
#include "web/admin/admin_routes.h"
#include "web/admin/directory_pages.h"
#include "web/admin/release_pages.h"
#include "web/admin/tally_pages.h"

namespace voxserver {
namespace {

// The order matters: a redirect wins over a download, and a download over a template. It is
// downloadType that marks a download, so an empty file is still sent as one.
void Answer(AdminCall& call, PageResult result) {
    if (!result.redirect.empty()) {
        call.Redirect(result.redirect);
        return;
    }
    if (!result.downloadType.empty()) {
        call.response.status = result.status;
        call.response.Set(std::move(result.download), result.downloadType);
        if (!result.downloadName.empty()) {
            call.response.headers.emplace_back(
                "Content-Disposition", "attachment; filename=\"" + result.downloadName + "\"");
        }
        return;
    }
    call.Render(result.templateName.c_str(), result.title, std::move(result.view), result.status);
}

// Copies the query into the shape of a posted form, keeping order and repeated names, so pages
// read both alike.
FormValues QueryOf(const AdminCall& call) {
    FormValues values;
    for (const auto& [name, value] : call.request.query) {
        values.push_back({std::string(name), std::string(value)});
    }
    return values;
}

AuditActor ActorOf(const AdminCall& call) {
    return call.Actor();
}

// Runs page on the administration's database and answers with what it comes to.
template <typename Page> void Serve(AdminCall& call, Page page) {
    // The result of WithDatabase can be dropped: when the database does not open, it has answered
    // 503 itself and page never runs.
    call.WithDatabase([&](Database& db) { Answer(call, page(db)); });
}

} // namespace

void ActionsPage(AdminCall& call) {
    Serve(call, [&](Database& db) { return ShowActions(db, QueryOf(call)); });
}

void NewActionPage(AdminCall& call) {
    // An empty form needs nothing stored, so this handler alone bypasses Serve.
    Answer(call, ShowNewAction(QueryOf(call)));
}

void NewActionPost(AdminCall& call) {
    // true saves a new action; EditActionPost passes false to the same function.
    Serve(call, [&](Database& db) { return SaveAction(db, call.form, true, ActorOf(call)); });
}

void EditActionPage(AdminCall& call) {
    Serve(call, [&](Database& db) { return ShowEditAction(db, QueryOf(call)); });
}

void EditActionPost(AdminCall& call) {
    Serve(call, [&](Database& db) { return SaveAction(db, call.form, false, ActorOf(call)); });
}

void PublishActionPost(AdminCall& call) {
    Serve(call, [&](Database& db) { return PublishAction(db, call.form, ActorOf(call)); });
}

void ReorderActionPost(AdminCall& call) {
    Serve(call, [&](Database& db) { return MoveAction(db, call.form, ActorOf(call)); });
}

void WithdrawActionPost(AdminCall& call) {
    Serve(call, [&](Database& db) { return WithdrawAction(db, call.form, ActorOf(call)); });
}

void DirectoryPage(AdminCall& call) {
    Serve(call, [&](Database& db) { return ShowDirectory(db, QueryOf(call)); });
}

void OfficesImportPost(AdminCall& call) {
    Serve(call, [&](Database& db) {
        // Uploads get the whole request, because ReadForm leaves files out of call.form and they
        // are found only in the request's parts.
        return ImportDirectory(db, Imported::Offices, call.request, ActorOf(call));
    });
}

void CrosswalkImportPost(AdminCall& call) {
    Serve(call, [&](Database& db) {
        return ImportDirectory(db, Imported::Crosswalk, call.request, ActorOf(call));
    });
}

void ReleasesPage(AdminCall& call) {
    Serve(call, [&](Database& db) { return ShowReleases(db, QueryOf(call)); });
}

void ReleaseUploadPost(AdminCall& call) {
    Serve(call, [&](Database& db) {
        return UploadRelease(db, call.request, call.admin.releaseTrust, ActorOf(call));
    });
}

void ReleaseWithdrawPost(AdminCall& call) {
    Serve(call, [&](Database& db) { return WithdrawReleasePage(db, call.form, ActorOf(call)); });
}

void TalliesPage(AdminCall& call) {
    // Mirrors the Editor role of the "/votes.csv" route, so a Viewer's page is told that the
    // export is out of reach.
    bool canExport = RoleReaches(call.session.role, Least::Editor);
    Serve(call,
          [&](Database& db) { return ShowTallies(db, call.admin.tallyThreshold, canExport); });
}

void VotesExport(AdminCall& call) {
    // Though a GET, this passes the actor on, which the other GET pages here do not.
    Serve(call, [&](Database& db) { return ExportVotesPage(db, ActorOf(call)); });
}

} // namespace voxserver
