/*
 * Handles logging in and out of the administration and serves its style sheet. A login passes
 * through fixed stages: the wait owed for earlier failures, the user's lookup, the password check,
 * and then either a recorded failure or a new session whose token goes into a cookie. Failures are
 * counted under two subjects, the account and the client's address, and the same pair is handed
 * through all the stages. Each stage that stops the login writes the response itself and returns.
 */
#include "web/admin/login_pages.h"

#include <algorithm>

#include "storage/audit.h"
#include "web/admin/admin_call.h"
#include "web/admin/admin_dispatch.h"
#include "web/admin/admin_templates.h"
#include "web/client_address.h"

namespace voxserver {
namespace {

// Checked when the name is no user's, so that a wrong name takes as long as a wrong password.
const std::string& StandInHash() {
    // A local static is made once, on the first call, even with several threads; later calls reuse
    // it. It comes from HashPassword so that checking it costs the same work as checking a real
    // user's hash.
    static const std::string hash = HashPassword("no such user: a stand-in password");
    return hash;
}

// The two keys under which failed logins are counted. The account's key catches guesses at one
// user from many addresses, the address's key catches one client trying many names.
struct LoginSubjects {
    std::string account; // "" when the name typed is no user name at all
    std::string address;
};

LoginSubjects SubjectsOf(const AdminCall& call, const std::string& name) {
    std::string why;
    // The prefixes keep the two kinds of key apart in the shared store, so a user name can never
    // collide with an address.
    return {IsStaffName(name, why) ? "user:" + name : "",
            "address:" + AddressBlock(call.request.client)};
}

void ShowLogin(AdminCall& call, int status, const std::string& name, const std::string& problem,
               const std::string& notice = "") {
    PageData data;
    data.set("name", name);
    if (!problem.empty()) {
        data.set("problem", problem);
    }
    if (!notice.empty()) {
        data.set("notice", notice);
    }
    call.Render("login", "Log in", std::move(data), status);
}

// Seconds to wait before this attempt is checked (the longer of the account's and the
// address's); -1 when the database failed.
int64_t WaitOwed(AdminCall& call, const LoginSubjects& subjects) {
    // Stays -1 if the callback never runs, so an unreachable database and a failed read look alike
    // to the caller.
    int64_t wait = -1;
    call.WithDatabase([&](Database& db) {
        int64_t byAddress = LoginWait(db, subjects.address, call.NowMs(), call.admin.throttle);
        int64_t byAccount = subjects.account.empty() ? 0
                                                     : LoginWait(db, subjects.account, call.NowMs(),
                                                                 call.admin.throttle);
        // A failure has to be tested before taking the maximum, which would hide it: the larger of
        // -1 and 30 is 30, an ordinary wait.
        wait = byAddress < 0 || byAccount < 0 ? -1 : std::max(byAddress, byAccount);
    });
    return wait;
}

void RecordFailure(AdminCall& call, const LoginSubjects& subjects) {
    call.WithDatabase([&](Database& db) {
        // The address is charged for every failure, even when the name typed could not be a user's
        // and there is no account to charge.
        RecordLoginFailure(db, subjects.address, call.NowMs(), call.admin.throttle);
        if (!subjects.account.empty()) {
            RecordLoginFailure(db, subjects.account, call.NowMs(), call.admin.throttle);
        }
    });
}

// The session begun for user: its token, "" when it could not be stored.
std::string BeginSession(AdminCall& call, const LoginSubjects& subjects, const StaffUser& user) {
    std::string token;
    std::string_view previous = CookieValue(call.request.cookie, SessionCookieName(call.admin.tls));
    call.WithDatabase([&](Database& db) {
        std::string error;
        // Only the account's failures are forgotten. The address keeps its count, so logging in to
        // one account does not wipe out guesses made at others from the same place.
        ForgetLoginFailures(db, subjects.account);
        DeleteExpiredSessions(db, call.Now(), call.admin.sessions);
        EndStaffSession(db, previous); // a new token at every login, never the one brought
        std::optional<std::string> made =
            CreateStaffSession(db, user.name, call.request.client, call.Now(), error);
        // The token is handed out only once the login is in the audit trail as well; otherwise it
        // stays empty and LoginPost sets no cookie.
        if (made && RecordAudit(db, {user.name, call.request.client, "login", ""}, error)) {
            token = *made;
        } else if (call.admin.log) {
            call.admin.log("admin: no session for " + user.name + ": " + error);
        }
    });
    return token;
}

} // namespace

void LoginPage(AdminCall& call) {
    if (!CookieValue(call.request.cookie, SessionCookieName(call.admin.tls)).empty() &&
        FindSession(call)) {
        call.Redirect("/");
        return;
    }
    // Starts again from a blank response, so nothing set on it while the session was looked for
    // reaches the login page.
    call.response = HttpResponse{};
    std::string notice = !call.request.Param("expired").empty()
                             ? "Your session has ended; please log in again."
                         : !call.request.Param("ended").empty() ? "You are logged out."
                                                                : "";
    ShowLogin(call, 200, "", "", notice);
}

void LoginPost(AdminCall& call) {
    std::string name = call.Field("name");
    LoginSubjects subjects = SubjectsOf(call, name);
    int64_t wait = WaitOwed(call, subjects);
    if (wait < 0) {
        // A 503 already in the response was put there during the database call and is kept; a wait
        // that could not be read leaves none, so the message is written here.
        if (call.response.status != 503) {
            call.Message(503, "Not available", "The database cannot be read; please try again.");
        }
        return;
    }
    // This comes before any look at the password, so during the wait even the right one is turned
    // away and costs no hashing.
    if (wait > 0) {
        call.response.retryAfter = static_cast<int>(wait);
        ShowLogin(call, 429, name,
                  "Too many failed logins: the next attempt is checked in " + std::to_string(wait) +
                      (wait == 1 ? " second." : " seconds."));
        return;
    }
    std::string hash;
    std::optional<StaffUser> user;
    if (!subjects.account.empty() &&
        !call.WithDatabase([&](Database& db) { user = FindStaffUser(db, name, &hash); })) {
        return;
    }
    // The password is checked outside the database's lock: it takes a tenth of a second.
    bool matches = PasswordMatches(user ? hash : StandInHash(), call.Field("password"));
    if (!user || !matches) {
        RecordFailure(call, subjects);
        ShowLogin(call, 401, name, "The user name or the password is wrong.");
        return;
    }
    std::string token = BeginSession(call, subjects, *user);
    if (token.empty()) {
        call.Message(503, "Not available", "The session cannot be stored; please try again.");
        return;
    }
    call.response.headers.emplace_back("Set-Cookie", SessionCookie(token, call.admin.tls));
    call.Redirect("/");
}

void LogoutPost(AdminCall& call) {
    bool ended = false;
    call.WithDatabase([&](Database& db) {
        std::string error;
        ended = EndStaffSession(db, call.token);
        RecordAudit(db, {call.session.user, call.request.client, "logout", ""}, error);
    });
    // Only the ending of the session decides the answer, not the audit entry. The cookie is
    // cleared below once the stored session has ended, so a failed logout leaves the user logged
    // in and able to try again.
    if (!ended) {
        call.Message(503, "Not available", "The session could not be ended; please try again.");
        return;
    }
    call.response.headers.emplace_back("Set-Cookie", ClearedSessionCookie(call.admin.tls));
    call.Redirect("/login?ended=1");
}

void StyleSheet(AdminCall& call) {
    call.response.Set(std::string(AdminTemplate("admin.css")), "text/css; charset=utf-8");
}

} // namespace voxserver
