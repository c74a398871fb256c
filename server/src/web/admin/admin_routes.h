// The web administration's one dispatch table: each page's method, path, the least role that
// may use it, and its handler; and the pages the navigation offers. A POST changes something:
// it needs a session whose role reaches the route's, its CSRF token and the administration's
// own Origin; a role below is refused with 403 on every changing route.
//
// Adding a page: a row here (and one in the navigation when it is a page of its own), its
// handler `void Page(AdminCall& call)` in a file of its own (web/admin/*_page(s).cpp), and its
// template under server/templates/admin/ (server/README.md, "Web administration").
#pragma once
#include <span>
#include <string_view>

#include "votes/staff_accounts.h"

namespace voxserver {

struct AdminCall;

// Who may use a route: anyone (the login page and its style sheet), or a session of at least
// this role.
enum class Least { Anyone, Viewer, Editor, Admin };

using AdminHandler = void (*)(AdminCall& call);

struct AdminRoute {
    const char* method; // "GET" (HEAD comes as GET) or "POST"
    const char* path;   // exact, without the query
    Least least;
    AdminHandler handler;
};

struct AdminNavEntry {
    const char* path;
    const char* label;
    Least least;
};

std::span<const AdminRoute> AdminRoutes();
std::span<const AdminNavEntry> AdminNav();

// The route of method and path, or nullptr; pathKnown says whether any route has that path.
const AdminRoute* FindAdminRoute(std::string_view method, std::string_view path, bool& pathKnown);
// Whether a session of role may use what least allows.
bool RoleReaches(StaffRole role, Least least);

} // namespace voxserver
