// One request to the web administration as its page handler sees it: who is signed in, the
// form posted, the database, the clock, and the page to answer with. Pages are mustache
// templates (server/templates/admin/NAME.mustache) shown inside the layout; {{name}} escapes
// what it shows, so a handler passes texts as they are and never builds HTML itself.
#pragma once
#include <kainjow/mustache.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/form_body.h"
#include "campaign/release_check.h"
#include "storage/database.h"
#include "votes/login_throttle.h"
#include "votes/staff_sessions.h"
#include "web/admin/admin_security.h"
#include "web/http_exchange.h"

namespace voxserver {

// A page's values: an object of texts, flags (PageFlag), lists (PageList) and objects.
using PageData = kainjow::mustache::data;
inline PageData PageListOf() {
    return PageData(PageData::type::list);
}
inline PageData PageFlag(bool on) {
    return PageData(on ? PageData::type::bool_true : PageData::type::bool_false);
}

// What every call shares, for as long as the administration listens.
struct AdminContext {
    std::string dbPath;
    bool tls = false;
    AdminOrigins origins;
    int64_t tallyThreshold = 10; // as the status page: no figure tells fewer votes
    ReleaseTrust releaseTrust;   // whom an uploaded release must be signed by
    SessionLimits sessions;
    ThrottleRule throttle;
    std::function<std::chrono::system_clock::time_point()> clock = std::chrono::system_clock::now;
    std::function<void(const std::string&)> log; // the server's log
    // One connection, one call at a time: the administration is used by a few people.
    std::mutex databaseMutex;
    std::unique_ptr<Database> database;
};

struct AdminCall {
    AdminContext& admin;
    const HttpRequest& request;
    std::string token;           // the session cookie's token; "" on the public routes
    StaffSession session;        // the signed-in user; user "" on the public routes
    std::vector<FormField> form; // a posted form's fields (application/x-www-form-urlencoded)
    HttpResponse response;

    AdminCall(AdminContext& context, const HttpRequest& req) : admin(context), request(req) {}

    // The posted field's value (the first of that name); "" when absent.
    std::string Field(std::string_view name) const;
    // Seconds (and milliseconds) since 1970 by the administration's clock.
    int64_t Now() const;
    int64_t NowMs() const;
    // Who acts, for the audit trail: the signed-in user, from the client's address.
    AuditActor Actor() const;
    // The session's CSRF token, which every form that changes something carries as "csrf".
    std::string Csrf() const;

    // Runs work(Database&) on the administration's connection; when the database cannot be
    // opened, answers 503 and returns false.
    bool WithDatabase(const std::function<void(Database&)>& work);

    // Answers with page (its template's name without .mustache) inside the layout. The layout
    // uses title, notice and problem from data (texts; a page sets notice or problem to say how
    // a change went), and sets signed_in, user, role, csrf and nav itself: pages use {{csrf}}.
    void Render(const char* page, const std::string& title, PageData data = PageData(),
                int status = 200);
    // A page of one sentence (and a link back when back is given).
    void Message(int status, const std::string& title, const std::string& message,
                 const std::string& back = "");
    // 303 See Other to path (after a change: the browser then shows path with a GET).
    void Redirect(const std::string& path);
};

} // namespace voxserver
