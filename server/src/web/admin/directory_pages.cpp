/*
 * Answers the requests of the directory page: looking up a ZIP code and importing an uploaded CSV
 * file. Both end in the same page, because the import calls ShowDirectory with an empty query and
 * lays its outcome over the view that comes back. The stored counts are read at that point, after
 * the import, and so reflect what it changed.
 */
#include "web/admin/directory_pages.h"

#include <sstream>

#include "campaign/campaign_store.h"
#include "campaign/import_summary.h"
#include "campaign/office_import.h"
#include "storage/database.h"
#include "web/admin/directory_views.h"
#include "web/http_exchange.h"

namespace voxserver {
namespace {

// Gives 0 also when the statement yields no row, so the page can still be built.
size_t Count(Database& db, const char* sql) {
    Statement count(db, sql);
    return count.Step() ? static_cast<size_t>(count.Int(0)) : 0;
}

mustache::data StoredView(Database& db) {
    return DirectoryView(Count(db, "SELECT COUNT(*) FROM offices"),
                         Count(db, "SELECT COUNT(*) FROM zip_districts"));
}

} // namespace

PageResult ShowDirectory(Database& db, const FormValues& query) {
    mustache::data view = StoredView(db);
    std::string zip = ValueOf(query, "zip");
    view.set("zip", zip);
    view.set("state", ValueOf(query, "state"));
    view.set("zipError", false);
    if (!zip.empty()) {
        ZipLookup found;
        std::string error;
        if (LookupZipCode(db, zip, ValueOf(query, "state"), found, error)) {
            AddZipLookup(view, found);
        } else {
            view.set("zipError", Shown(error));
        }
    }
    return PageResult::Page(200, "Directory", "directory", view);
}

PageResult ImportDirectory(Database& db, Imported what, const HttpRequest& request,
                           const AuditActor& by) {
    const FormPart* file = request.Part("file");
    // A form flagged as broken is turned away even if its file part is present, before anything is
    // imported.
    if (request.partsBroken || !file) {
        PageResult page = ShowDirectory(db, {});
        page.status = 400;
        page.view.set("zipError", "The upload did not arrive whole; choose the file again.");
        return page;
    }
    std::string name = file->fileName.empty() ? "the file" : file->fileName;
    // The replace part counts by its presence alone, as a checkbox is sent only when ticked; its
    // content is not looked at.
    ImportOutcome outcome =
        ImportDirectoryFile(db, what, file->data, name, request.Part("replace") != nullptr, by);
    std::ostringstream notes, report;
    if (outcome.Ok()) {
        PrintImportNotes(outcome.notes, notes);
        Campaign campaign;
        std::string error;
        // The check runs on the campaign as stored after the import. If it cannot be loaded, the
        // report stays empty and the import still counts as done.
        if (LoadCampaign(db, campaign, error)) {
            PrintDirectoryReport(CheckDirectory(campaign), report);
        }
    }
    PageResult page = ShowDirectory(db, {});
    page.status = outcome.Ok() ? 200 : 422;
    AddImportOutcome(page.view, what, name, outcome, notes.str(), report.str());
    return page;
}

} // namespace voxserver
