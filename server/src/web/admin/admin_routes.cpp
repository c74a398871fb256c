/*
 * Holds the routes and the navigation as constant tables and answers two questions about them:
 * which row fits a request, and whether a role is high enough for it. The dispatcher asks the
 * first before it looks for a session and the second afterwards. The rows live as long as the
 * program, so the pointers and spans handed out stay valid.
 */
#include "web/admin/admin_routes.h"

#include "web/admin/audit_page.h"
#include "web/admin/campaign_routes.h"
#include "web/admin/dashboard_page.h"
#include "web/admin/login_pages.h"
#include "web/admin/users_pages.h"

namespace voxserver {
namespace {

// "/votes.csv" asks for Editor while "/tallies" is open to Viewer; TalliesPage tests for Editor
// itself, so a change of that row's role must be made there too.
constexpr AdminRoute Routes[] = {
    // method  path                     least role      handler
    {"GET", "/login", Least::Anyone, LoginPage},
    {"POST", "/login", Least::Anyone, LoginPost},
    {"GET", "/admin.css", Least::Anyone, StyleSheet},
    {"POST", "/logout", Least::Viewer, LogoutPost},
    {"GET", "/", Least::Viewer, DashboardPage},
    {"GET", "/users", Least::Admin, UsersPage},
    {"POST", "/users/add", Least::Admin, UsersAddPost},
    {"POST", "/users/remove", Least::Admin, UsersRemovePost},
    {"POST", "/users/reset-password", Least::Admin, UsersResetPasswordPost},
    {"POST", "/users/role", Least::Admin, UsersRolePost},
    {"GET", "/audit", Least::Admin, AuditPage},
    {"GET", "/actions", Least::Editor, ActionsPage},
    {"GET", "/actions/new", Least::Editor, NewActionPage},
    {"POST", "/actions/new", Least::Editor, NewActionPost},
    {"GET", "/actions/edit", Least::Editor, EditActionPage},
    {"POST", "/actions/edit", Least::Editor, EditActionPost},
    {"POST", "/actions/publish", Least::Editor, PublishActionPost},
    {"POST", "/actions/reorder", Least::Editor, ReorderActionPost},
    {"POST", "/actions/withdraw", Least::Editor, WithdrawActionPost},
    {"GET", "/directory", Least::Editor, DirectoryPage},
    {"POST", "/directory/offices", Least::Editor, OfficesImportPost},
    {"POST", "/directory/crosswalk", Least::Editor, CrosswalkImportPost},
    {"GET", "/releases", Least::Admin, ReleasesPage},
    {"POST", "/releases", Least::Admin, ReleaseUploadPost},
    {"POST", "/releases/withdraw", Least::Admin, ReleaseWithdrawPost},
    {"GET", "/tallies", Least::Viewer, TalliesPage},
    {"GET", "/votes.csv", Least::Editor, VotesExport},
};

// These roles are separate from those in Routes and guard nothing: Route checks the route's own.
// Keep both equal, or a link is offered that answers 403.
constexpr AdminNavEntry Nav[] = {
    // path      label           least role
    {"/", "Dashboard", Least::Viewer},          {"/actions", "Actions", Least::Editor},
    {"/directory", "Directory", Least::Editor}, {"/tallies", "Tallies", Least::Viewer},
    {"/releases", "Releases", Least::Admin},    {"/users", "Users", Least::Admin},
    {"/audit", "Audit trail", Least::Admin},
};

} // namespace

std::span<const AdminRoute> AdminRoutes() {
    return Routes;
}

std::span<const AdminNavEntry> AdminNav() {
    return Nav;
}

// A match of the path alone sets pathKnown and the search goes on, as "/releases" has one row for
// GET and one for POST. GET "/logout" thus ends with nullptr and pathKnown true (405), an unlisted
// path with false (404).
const AdminRoute* FindAdminRoute(std::string_view method, std::string_view path, bool& pathKnown) {
    pathKnown = false;
    for (const AdminRoute& route : Routes) {
        if (path == route.path) {
            pathKnown = true;
            if (method == route.method) {
                return &route;
            }
        }
    }
    return nullptr;
}

// Compares by number, so StaffRole's values must keep step with Least's: Viewer 1, Editor 2, Admin
// 3. An Editor reaches Viewer (2 >= 1) but not Admin (2 >= 3 fails).
bool RoleReaches(StaffRole role, Least least) {
    return least == Least::Anyone || static_cast<int>(role) >= static_cast<int>(least);
}

} // namespace voxserver
