/*
 * Takes one request through a fixed row of gates and turns it into a finished response. Host,
 * method and Origin are judged from the headers alone, then the route is looked up, then the
 * session and its role, and last the posted body. Each gate that refuses writes its own answer
 * into the call and stops, so the page handler runs only when all have passed. Session and form
 * are left in the call for the handler, and the security headers are added once it is over.
 */
#include "web/admin/admin_dispatch.h"

#include "web/admin/admin_routes.h"

namespace voxserver {
namespace {

constexpr char FormType[] = "application/x-www-form-urlencoded";

// No valid session: a page asked for leads to the login; a change is refused.
void AnswerSignedOut(AdminCall& call, bool expired) {
    // Only an expired session clears the cookie; an absent or unknown token leaves the browser's
    // cookie alone.
    if (expired) {
        call.response.headers.emplace_back("Set-Cookie", ClearedSessionCookie(call.admin.tls));
    }
    if (call.request.method == "GET") {
        call.Redirect(expired ? "/login?expired=1" : "/login");
        return;
    }
    call.Message(403, "Not signed in",
                 "Nothing was changed: this needs a session; please log in again.", "/login");
}

// A posted form's fields into call.form; false (answered) when the body is not a form.
bool ReadForm(AdminCall& call) {
    const HttpRequest& req = call.request;
    if (req.bodyTooLarge) {
        call.Message(413, "Too large", "Nothing was changed: what was sent is too large.");
        return false;
    }
    // Broken parts count as an upload too, so such a body is not decoded as a plain form; whatever
    // fields were parsed are all that the token check gets to see.
    if (!req.parts.empty() || req.partsBroken) {
        // An upload (multipart/form-data): its fields, the CSRF token among them, are the form;
        // the handler reads the files from the request's parts.
        for (const FormPart& part : req.parts) {
            if (part.fileName.empty()) {
                call.form.push_back({part.name, part.data});
            }
        }
        return true;
    }
    // A prefix test, because browsers may add a parameter such as "; charset=UTF-8" to the type.
    if (!req.contentType.starts_with(FormType)) {
        return true; // neither form nor upload: a change then finds no CSRF token
    }
    std::string error;
    if (!DecodeForm(req.body, call.form, error)) {
        call.Message(400, "Not a form", "Nothing was changed: the form sent is malformed.");
        return false;
    }
    return true;
}

// The checks of a change, in order; false (answered) at the first one that fails.
bool ChangeAllowed(AdminCall& call, const AdminRoute& route) {
    if (!ReadForm(call)) {
        return false;
    }
    // The form must have been read by now, since the token is one of its fields. The login has no
    // session and so no token to compare; the Origin check in Route still covers it.
    if (route.least != Least::Anyone && !CsrfTokenMatches(call.token, call.Field("csrf"))) {
        call.Message(403, "Refused",
                     "Nothing was changed: the form is not one this session was given. Open "
                     "the page again and send it from there.",
                     "/");
        return false;
    }
    return true;
}

void Route(AdminCall& call) {
    const HttpRequest& req = call.request;
    AdminContext& admin = call.admin;
    if (!HostAccepted(admin.origins, req.host)) {
        call.Message(421, "Wrong address", "The administration does not answer to this name.");
        return;
    }
    if (req.method != "GET" && req.method != "POST") {
        call.Message(405, "Not allowed", "The administration takes GET and POST alone.");
        return;
    }
    bool changing = req.method == "POST";
    if (changing && !OriginAccepted(admin.origins, req.host, req.origin)) {
        call.Message(403, "Refused",
                     "Nothing was changed: the form was not sent from the administration's own "
                     "pages.");
        return;
    }
    bool pathKnown = false;
    const AdminRoute* route = FindAdminRoute(req.method, req.path, pathKnown);
    // An unknown path asks for a session as well, so a signed-out GET of it leads to the login
    // just as a real page does, without telling which paths exist.
    if ((!route || route->least != Least::Anyone) && !FindSession(call)) {
        return;
    }
    if (!route) {
        call.Message(pathKnown ? 405 : 404, pathKnown ? "Not allowed" : "Not found",
                     pathKnown ? "This page is not used that way." : "There is no such page.", "/");
        return;
    }
    if (!RoleReaches(call.session.role, route->least)) {
        call.Message(403, "Not allowed",
                     std::string("Your role (") + RoleName(call.session.role) +
                         ") may not use this page.",
                     "/");
        return;
    }
    if (changing && !ChangeAllowed(call, *route)) {
        return;
    }
    route->handler(call);
}

} // namespace

bool FindSession(AdminCall& call) {
    std::string_view token = CookieValue(call.request.cookie, SessionCookieName(call.admin.tls));
    SessionCheck check = SessionCheck::Unknown;
    // Without a cookie the database is left alone and check stays Unknown. When WithDatabase
    // returns false it has already answered 503.
    if (!token.empty() && !call.WithDatabase([&](Database& db) {
            check = FindStaffSession(db, token, call.Now(), call.admin.sessions, call.session);
        })) {
        return false;
    }
    // A failed lookup is kept apart from a missing session: the cookie stays, and the user need
    // not log in again once the database can be read.
    if (check == SessionCheck::Failed) {
        call.Message(503, "Not available", "The database cannot be read; please try again.");
        return false;
    }
    if (check != SessionCheck::Valid) {
        call.session = StaffSession{};
        AnswerSignedOut(call, check == SessionCheck::Expired);
        return false;
    }
    call.token = std::string(token);
    return true;
}

HttpResponse AnswerAdmin(AdminContext& admin, const HttpRequest& request) {
    AdminCall call(admin, request);
    Route(call);
    // Added after Route has returned, so refusals and redirects carry them like any page.
    AddSecurityHeaders(call.response, admin.tls);
    return std::move(call.response);
}

} // namespace voxserver
