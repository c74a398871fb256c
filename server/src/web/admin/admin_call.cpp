/*
 * Serves one request of the administration site: reads its form, lends it the shared database and
 * writes its response. Render is the way out for HTML pages: it adds the session's values to the
 * page's data and has RenderInLayout place the page in the layout; Message goes through it as
 * well. The database connection and its mutex belong to AdminContext and are shared by the calls,
 * while session, token, request and response are this call's own.
 */
#include "web/admin/admin_call.h"

#include "web/admin/admin_routes.h"
#include "web/admin/admin_templates.h"

namespace voxserver {
namespace {

constexpr char HtmlType[] = "text/html; charset=utf-8";

// The navigation's entries this session's role may use, the current page marked.
PageData NavOf(const StaffSession& session, std::string_view path) {
    PageData nav = PageListOf();
    for (const AdminNavEntry& entry : AdminNav()) {
        if (RoleReaches(session.role, entry.least)) {
            PageData item;
            item.set("path", entry.path);
            item.set("label", entry.label);
            // The paths must be equal, so a page below an entry's path does not mark that entry.
            item.set("current", PageFlag(path == entry.path));
            nav.push_back(item);
        }
    }
    return nav;
}

// The page's template inside the layout; "" when either does not render (logged).
std::string RenderInLayout(AdminContext& admin, const char* page, PageData& data) {
    std::string name = std::string(page) + ".mustache";
    std::string content(AdminTemplate(name));
    kainjow::mustache::mustache layout{std::string(AdminTemplate("layout.mustache"))};
    // The page goes in as a partial, so its own tags are filled from the same data as the
    // layout's.
    data.set("content", kainjow::mustache::partial([content] { return content; }));
    std::string html = layout.render(data);
    if (content.empty() || !layout.is_valid()) {
        if (admin.log) {
            admin.log("admin: the page " + name + " does not render: " +
                      (content.empty() ? "no such template" : layout.error_message()));
        }
        return "";
    }
    return html;
}

} // namespace

std::string AdminCall::Field(std::string_view name) const {
    for (const FormField& field : form) {
        if (field.name == name) {
            return field.value;
        }
    }
    return "";
}

int64_t AdminCall::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(admin.clock().time_since_epoch())
        .count();
}

int64_t AdminCall::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(admin.clock().time_since_epoch())
        .count();
}

AuditActor AdminCall::Actor() const {
    return {session.user, request.client};
}

std::string AdminCall::Csrf() const {
    // The form token is derived from the session's token; without one there is nothing to derive
    // it from, and the result is empty.
    return token.empty() ? "" : CsrfTokenOf(token);
}

// Opens the database at first use and keeps it for later calls; after a failed open the next call
// tries again. The lock is held while work runs, so work must not call WithDatabase itself: the
// mutex is not recursive. On false, work has not run and the 503 response is already written, so
// the caller should just return.
bool AdminCall::WithDatabase(const std::function<void(Database&)>& work) {
    std::lock_guard<std::mutex> lock(admin.databaseMutex);
    if (!admin.database) {
        std::string error;
        admin.database = Database::Open(admin.dbPath, error);
        if (!admin.database) {
            if (admin.log) {
                admin.log("admin: cannot open the database: " + error);
            }
            Message(503, "Not available", "The database cannot be reached; please try again.");
            return false;
        }
        admin.database->SetBusyWait(std::chrono::milliseconds(2000));
    }
    work(*admin.database);
    return true;
}

void AdminCall::Render(const char* page, const std::string& title, PageData data, int status) {
    data.set("title", title);
    // An empty user means nobody is signed in, and the page then gets no navigation and no form
    // token.
    bool signedIn = !session.user.empty();
    data.set("signed_in", PageFlag(signedIn));
    if (signedIn) {
        data.set("user", session.user);
        data.set("role", RoleName(session.role));
        data.set("csrf", Csrf());
        data.set("nav", NavOf(session, request.path));
    }
    std::string html = RenderInLayout(admin, page, data);
    // Plain text, because an error page would need the same layout that may have just failed.
    if (html.empty()) {
        response.status = 500;
        response.Set("The page cannot be shown.\n", "text/plain; charset=utf-8");
        return;
    }
    response.status = status;
    response.Set(std::move(html), HtmlType);
}

void AdminCall::Message(int status, const std::string& title, const std::string& message,
                        const std::string& back) {
    PageData data;
    data.set("message", message);
    if (!back.empty()) {
        data.set("back", back);
    }
    Render("message", title, std::move(data), status);
}

void AdminCall::Redirect(const std::string& path) {
    // 303 makes the browser fetch the new path with GET, so reloading it does not post the form
    // again.
    response.status = 303;
    response.location = path;
    response.Set("", "text/plain; charset=utf-8");
}

} // namespace voxserver
