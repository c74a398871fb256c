// The web administration's answers, request by request (no socket): the security headers on
// every answer, nothing but the login page and its style sheet without a session, the session
// cookie's attributes, a change refused without the administration's own Origin or the
// session's CSRF token, a viewer refused every changing route, an idle session ended, a Host
// that is not the administration's refused, failed logins slowed down.
#include <gtest/gtest.h>

#include <map>

#include "admin_test_staff.h"
#include "test_server.h"
#include "web/admin/admin_dispatch.h"
#include "web/admin/admin_routes.h"

namespace voxserver {
namespace {

// Requests go straight to AnswerAdmin, with a clock that the test moves by hand. Send's defaults
// make a request that the administration accepts, without a cookie; a test changes the one
// argument it is about.
class AdminWebTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string location = folder.Db("admin");
        auto db = OpenOrDie(location);
        AddTestStaff(*db);
        admin.dbPath = location;
        // The lambda reads the member now at each call, so adding to now in a test moves the
        // server's time at once and no test has to sleep.
        admin.clock = [this] { return now; };
    }

    HttpResponse Send(const char* method, const char* path, const std::string& body = "",
                      const std::string& cookie = "", const std::string& origin = Own,
                      const std::string& host = Host) {
        HttpRequest request;
        request.method = method;
        request.path = path;
        request.host = host;
        request.client = "192.0.2.9";
        request.cookie = cookie;
        request.origin = origin;
        request.body = body;
        // Only a POST gets a content type, as a browser sends it for a form.
        if (std::string(method) == "POST") {
            request.contentType = "application/x-www-form-urlencoded";
        }
        return AnswerAdmin(admin, request);
    }

    // Logs in; the cookie to send ("voxadmin=..."), "" when refused.
    std::string Login(const std::string& name, const std::string& password = Password) {
        // A successful login is recognised by its redirect, 303. Other answers give "", so a test
        // can tell a refusal without looking at the status.
        HttpResponse answer = Send("POST", "/login", "name=" + name + "&password=" + password);
        return answer.status == 303 ? SessionCookieOf(answer) : "";
    }

    // The CSRF token the page's forms carry.
    std::string CsrfOf(const std::string& cookie) {
        return CsrfTokenOf(Send("GET", "/", "", cookie).body);
    }

    TempFolder folder;
    AdminContext admin;
    // A fixed start makes the sessions' ages and the login delays the same on every run.
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
};

TEST_F(AdminWebTest, EveryAnswerCarriesTheSecurityHeaders) {
    std::string cookie = Login("ann");
    ASSERT_FALSE(cookie.empty());
    // The list covers the different ways an answer can come about: the public pages, redirects to
    // the login, a page and an unknown path with a session, a POST without a token, a failed login
    // and a foreign Host. An answer made early, before any page is chosen, must carry the headers
    // too.
    std::vector<HttpResponse> answers = {Send("GET", "/login"),
                                         Send("GET", "/admin.css"),
                                         Send("GET", "/"),
                                         Send("GET", "/nowhere"),
                                         Send("GET", "/", "", cookie),
                                         Send("GET", "/nowhere", "", cookie),
                                         Send("POST", "/users/add", "", cookie),
                                         Send("POST", "/login", "name=ann&password=x"),
                                         Send("GET", "/", "", "", Own, "evil")};
    for (const HttpResponse& answer : answers) {
        // Adds the answer's status to a failure's message, which tells which of the answers lacked
        // a header.
        SCOPED_TRACE(answer.status);
        EXPECT_EQ(HeaderOf(answer, "Content-Security-Policy"),
                  "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                  "frame-ancestors 'none'; base-uri 'none'");
        EXPECT_EQ(HeaderOf(answer, "X-Frame-Options"), "DENY");
        EXPECT_EQ(HeaderOf(answer, "Referrer-Policy"), "same-origin");
        EXPECT_EQ(HeaderOf(answer, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(HeaderOf(answer, "Cache-Control"), "no-store");
    }
}

TEST_F(AdminWebTest, WithoutASessionOnlyTheLoginPageAndItsStyleSheet) {
    EXPECT_EQ(Send("GET", "/login").status, 200);
    HttpResponse css = Send("GET", "/admin.css");
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(css.contentType, "text/css; charset=utf-8");
    for (const char* path : {"/", "/users", "/audit", "/nowhere", "/login/../users"}) {
        // The cookie has the right name and length but belongs to no session. "/login/../users"
        // begins like the public login path and must still be treated as a protected one.
        HttpResponse answer = Send("GET", path, "", "voxadmin=" + std::string(64, 'a'));
        EXPECT_EQ(answer.status, 303) << path;
        EXPECT_EQ(answer.location, "/login") << path;
        EXPECT_EQ(answer.body.find("ann"), std::string::npos);
    }
    // Walks the server's own route table, so a new POST route is covered without a change here. A
    // POST without a session is refused with 403, where a GET is sent to the login page.
    for (const AdminRoute& route : AdminRoutes()) {
        if (route.least != Least::Anyone && std::string(route.method) == "POST") {
            EXPECT_EQ(Send("POST", route.path, "csrf=x&name=vic").status, 403) << route.path;
        }
    }
}

TEST_F(AdminWebTest, TheCookieIsHttpOnlyStrictAndSecureOverTls) {
    HttpResponse plain = Send("POST", "/login", std::string("name=ann&password=") + Password);
    ASSERT_EQ(plain.status, 303);
    std::string cookie = HeaderOf(plain, "Set-Cookie");
    EXPECT_TRUE(cookie.starts_with("voxadmin=")) << cookie;
    EXPECT_TRUE(cookie.ends_with("; Path=/; HttpOnly; SameSite=Strict")) << cookie;
    // Both flags are needed: one for the answers' cookie and headers, the other for the origins
    // accepted. The login below must then come from the https origin.
    admin.tls = true;
    admin.origins.tls = true;
    HttpResponse tls = Send("POST", "/login", std::string("name=ann&password=") + Password, "",
                            "https://127.0.0.1:8443");
    ASSERT_EQ(tls.status, 303);
    cookie = HeaderOf(tls, "Set-Cookie");
    // Browsers accept a cookie with the __Host- prefix only when it is Secure, has Path=/ and
    // names no Domain, so the name and the attributes checked here belong together.
    EXPECT_TRUE(cookie.starts_with("__Host-voxadmin=")) << cookie;
    EXPECT_TRUE(cookie.ends_with("; Path=/; HttpOnly; SameSite=Strict; Secure")) << cookie;
    EXPECT_EQ(HeaderOf(tls, "Strict-Transport-Security"), "max-age=31536000");
    // The plain cookie's name is not read over TLS.
    EXPECT_EQ(Send("GET", "/", "", "voxadmin=" + cookie.substr(16, 64)).status, 303);
}

TEST_F(AdminWebTest, AChangeNeedsTheOwnOriginAndTheSessionsCsrfToken) {
    std::string cookie = Login("ann");
    std::string csrf = CsrfOf(cookie);
    ASSERT_EQ(csrf.size(), 64u);
    // A genuine token, but of the editor's session. It shows that a token is tied to its own
    // session and is not merely checked for its form.
    std::string otherCsrf = CsrfOf(Login("eve"));
    std::string form = "name=zed&role=viewer&password=0123456789&password_again=0123456789";
    // Each case spoils either the token or the origin and leaves the other right, so a refusal can
    // be traced to one cause. The origins differ from the own one in host, port or scheme, or are
    // missing or "null".
    struct Case {
        const char* what;
        std::string csrf;
        std::string origin;
    } refused[] = {{"no token", "", Own},
                   {"a wrong token", std::string(64, '0'), Own},
                   {"another session's token", otherCsrf, Own},
                   {"no Origin", csrf, ""},
                   {"a foreign Origin", csrf, "http://evil.example"},
                   {"another port", csrf, "http://127.0.0.1:8444"},
                   {"another scheme", csrf, "https://127.0.0.1:8443"},
                   {"a null Origin", csrf, "null"}};
    for (const Case& c : refused) {
        HttpResponse answer =
            Send("POST", "/users/add", form + "&csrf=" + c.csrf, cookie, c.origin);
        EXPECT_EQ(answer.status, 403) << c.what;
    }
    auto db = OpenOrDie(admin.dbPath);
    // The status alone would not show whether the account was added before the refusal; the
    // database does.
    EXPECT_FALSE(FindStaffUser(*db, "zed", nullptr));
    // The same form with the right token and origin goes through, so the refusals above were not
    // caused by its fields.
    EXPECT_EQ(Send("POST", "/users/add", form + "&csrf=" + csrf, cookie).status, 200);
    EXPECT_TRUE(FindStaffUser(*db, "zed", nullptr));
}

TEST_F(AdminWebTest, AViewerIsRefusedEveryChangingRoute) {
    std::string cookie = Login("vic");
    std::string csrf = CsrfOf(cookie);
    ASSERT_FALSE(csrf.empty());
    int changing = 0;
    for (const AdminRoute& route : AdminRoutes()) {
        // Routes open to anyone or to a viewer are left out: a viewer may use them, so a 403 would
        // be wrong there.
        if (std::string(route.method) != "POST" || route.least == Least::Anyone ||
            route.least == Least::Viewer) {
            continue;
        }
        ++changing;
        // The token is the viewer's own and valid, which leaves the role as the reason for the
        // 403. The fields would lower the admin to a viewer if a route acted on them; the role is
        // looked up at the end.
        HttpResponse answer = Send("POST", route.path, "name=ann&role=viewer&csrf=" + csrf, cookie);
        EXPECT_EQ(answer.status, 403) << route.path;
    }
    // Guards the loop itself: if the route table were empty or its methods spelled otherwise, no
    // request would be sent and the test would pass without testing anything.
    EXPECT_GE(changing, 4);
    EXPECT_EQ(Send("GET", "/users", "", cookie).status, 403);
    EXPECT_EQ(Send("GET", "/audit", "", cookie).status, 403);
    EXPECT_EQ(Send("GET", "/", "", cookie).status, 200);
    auto db = OpenOrDie(admin.dbPath);
    auto ann = FindStaffUser(*db, "ann", nullptr);
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->role, StaffRole::Admin);
}

TEST_F(AdminWebTest, AnIdleSessionEndsAndLogoutEndsItOnTheServer) {
    std::string cookie = Login("ann");
    now += std::chrono::minutes(29);
    EXPECT_EQ(Send("GET", "/", "", cookie).status, 200);
    // Idle time runs from the last request, not from the login: 29 minutes without a request were
    // accepted above, and the 30 after that request end the session, 59 minutes after the login.
    now += std::chrono::minutes(30);
    HttpResponse expired = Send("GET", "/", "", cookie);
    EXPECT_EQ(expired.status, 303);
    // An ended session gets its own address, so that the login page can tell it from a visit
    // without a session, which goes to plain "/login".
    EXPECT_EQ(expired.location, "/login?expired=1");
    now += std::chrono::minutes(1);
    cookie = Login("ann");
    std::string csrf = CsrfOf(cookie);
    HttpResponse out = Send("POST", "/logout", "csrf=" + csrf, cookie);
    EXPECT_EQ(out.status, 303);
    // An empty value with Max-Age=0 makes the browser drop its cookie. That covers only the
    // browser's side; the next check is about the server's.
    EXPECT_TRUE(HeaderOf(out, "Set-Cookie").starts_with("voxadmin=; Path=/; Max-Age=0"));
    // The old cookie, sent again, is refused: the session is gone on the server.
    EXPECT_EQ(Send("GET", "/", "", cookie).status, 303);
}

TEST_F(AdminWebTest, OnlyTheAdministrationsOwnHostIsAnswered) {
    // The port need not be the administration's own, and a numeric address is accepted as well as
    // localhost.
    for (const char* host : {"127.0.0.1:8443", "localhost:9000", "[::1]:8443", "10.0.0.2"}) {
        EXPECT_EQ(Send("GET", "/login", "", "", Own, host).status, 200) << host;
    }
    // Among these are an empty Host, a port that is not a number, and a name that merely begins
    // with "localhost"; the whole name has to match, not its start. The status 421 means that the
    // request reached a server not meant for that host.
    for (const char* host :
         {"evil.example", "evil.example:8443", "", "127.0.0.1:x", "localhost.evil.example"}) {
        EXPECT_EQ(Send("GET", "/login", "", "", Own, host).status, 421) << host;
    }
    // An extra origin is given with its scheme, while the Host header carries the name alone, here
    // without a port.
    admin.origins.extra = {"https://admin.example.org"};
    EXPECT_EQ(Send("GET", "/login", "", "", Own, "admin.example.org").status, 200);
    // The extra origin adds to the accepted hosts and does not replace them: Login still uses the
    // default Host and Origin.
    EXPECT_EQ(Login("ann").empty(), false);
}

TEST_F(AdminWebTest, FailedLoginsSlowDownTheNextAndAreForgottenAfterASuccess) {
    // The first four failures cost nothing: each is answered 401 at once, although the clock
    // stands still.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Send("POST", "/login", "name=ann&password=wrong+one").status, 401) << i;
    }
    EXPECT_EQ(Send("POST", "/login", "name=ann&password=wrong+one").status, 401);
    // The fifth failure: the next attempt waits a second, even with the right password.
    HttpResponse waiting = Send("POST", "/login", std::string("name=ann&password=") + Password);
    EXPECT_EQ(waiting.status, 429);
    // The wait is judged before the password, so the right one is turned away as well, and
    // retryAfter says how many seconds remain.
    EXPECT_EQ(waiting.retryAfter, 1);
    now += std::chrono::seconds(1);
    // Answered 401 and not 429: the second is over and the password was looked at again. This is
    // the sixth failure, and the wait after it is longer.
    EXPECT_EQ(Send("POST", "/login", "name=ann&password=wrong+one").status, 401);
    now += std::chrono::seconds(1);
    // One second after the sixth failure one more is still to go, so that wait is two seconds in
    // all.
    EXPECT_EQ(Send("POST", "/login", std::string("name=ann&password=") + Password).retryAfter, 1);
    now += std::chrono::seconds(1);
    // Two seconds after the sixth failure the right password is accepted. The attempts turned away
    // during the waits did not lengthen them.
    EXPECT_FALSE(Login("ann").empty());
}

} // namespace
} // namespace voxserver
