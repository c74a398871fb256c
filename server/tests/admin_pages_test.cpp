// The campaign's administration pages request by request (no socket): a viewer reaches none of
// them but the tallies, an editor no release, and an upload is a change like any other form: it
// needs the session's CSRF token (among its fields) and the administration's own Origin.
#include <gtest/gtest.h>

#include "campaign/campaign_store.h"
#include "campaign/office_import.h"
#include "admin_test_staff.h"
#include "test_server.h"
#include "web/admin/admin_dispatch.h"

namespace voxserver {
namespace {

// Each test gets its own database file with the demo campaign and the three staff accounts, and
// calls AnswerAdmin directly. Requests go through Send, so a test states only what differs from a
// proper request by a browser.
class AdminPages : public ::testing::Test {
  protected:
    void SetUp() override {
        admin.dbPath = folder.Db("pages");
        auto db = OpenOrDie(admin.dbPath);
        // A fatal failure here or in AddTestStaff keeps the test's body from running, so no test
        // goes on with a half-filled database.
        ASSERT_TRUE(PublishDemoCampaign(*db));
        AddTestStaff(*db);
    }
    // Takes the request by value and fills in the host, client, cookie and origin itself; whatever
    // a test set in those four fields is overwritten.
    HttpResponse Send(HttpRequest request, const std::string& cookie,
                      const std::string& origin = Own) {
        request.host = Host;
        request.client = "192.0.2.9";
        request.cookie = cookie;
        request.origin = origin;
        return AnswerAdmin(admin, request);
    }
    HttpResponse Get(const char* path, const std::string& cookie) {
        HttpRequest request;
        request.method = "GET";
        request.path = path;
        return Send(request, cookie);
    }
    HttpResponse Post(const char* path, const std::string& form, const std::string& cookie) {
        HttpRequest request;
        request.method = "POST";
        request.path = path;
        request.contentType = "application/x-www-form-urlencoded";
        request.body = form;
        return Send(request, cookie);
    }
    // An upload as the front end hands it over: the file and the fields in parts.
    HttpRequest Upload(const char* path, const std::string& csrf, const std::string& file) {
        HttpRequest request;
        request.method = "POST";
        request.path = path;
        request.contentType = "multipart/form-data; boundary=x";
        // The token travels as a part of its own beside the file, since a multipart request has no
        // form body to read it from.
        request.parts = {{"csrf", "", "", csrf}, {"file", "offices.csv", "text/csv", file}};
        return request;
    }
    // The session cookie and the CSRF token its pages carry.
    std::pair<std::string, std::string> Login(const std::string& name) {
        std::string cookie =
            SessionCookieOf(Post("/login", "name=" + name + "&password=" + Password, ""));
        return {cookie, CsrfTokenOf(Get("/", cookie).body)};
    }
    TempFolder folder;
    AdminContext admin;
};

TEST_F(AdminPages, AViewerReadsTheTalliesAloneAndAnEditorNoRelease) {
    auto [viewer, viewerCsrf] = Login("vic");
    auto [editor, editorCsrf] = Login("eve");
    ASSERT_FALSE(viewerCsrf.empty());
    EXPECT_EQ(Get("/tallies", viewer).status, 200);
    // The viewer's tallies page leaves out even the link to the votes file, while the editor's has
    // it.
    EXPECT_EQ(Get("/tallies", viewer).body.find("/votes.csv"), std::string::npos);
    EXPECT_NE(Get("/tallies", editor).body.find("/votes.csv"), std::string::npos);
    for (const char* path :
         {"/actions", "/actions/new", "/actions/edit", "/directory", "/releases", "/votes.csv"}) {
        EXPECT_EQ(Get(path, viewer).status, 403) << path;
    }
    // Every change of the campaign's pages, with the viewer's own valid token.
    for (const char* path :
         {"/actions/new", "/actions/edit", "/actions/publish", "/actions/reorder",
          "/actions/withdraw", "/releases", "/releases/withdraw"}) {
        // One body serves all the paths, with the fields that the different forms read. The token
        // is valid, so the 403 comes from the role and not from the CSRF check.
        EXPECT_EQ(Post(path,
                       "kind=action&name=water26&title=T&move=up&version=1.10&csrf=" + viewerCsrf,
                       viewer)
                      .status,
                  403)
            << path;
    }
    for (const char* path : {"/directory/offices", "/directory/crosswalk"}) {
        EXPECT_EQ(
            Send(Upload(path, viewerCsrf, "state,zip5,district\nIL,62704,13\n"), viewer).status,
            403)
            << path;
    }
    EXPECT_EQ(Get("/releases", editor).status, 403);
    EXPECT_EQ(Post("/releases/withdraw", "version=1.10&csrf=" + editorCsrf, editor).status, 403);
    // The editor's withdrawal succeeds and is answered by a redirect, which shows that the
    // refusals above are not a matter of the route or the item.
    EXPECT_EQ(Post("/actions/withdraw", "name=water26&csrf=" + editorCsrf, editor).status, 303);
    auto db = OpenOrDie(admin.dbPath);
    StoredItem water;
    ASSERT_TRUE(LoadItem(*db, "water26", water));
    // A withdrawn item stays in the store and can still be loaded; position 0 marks it as out of
    // the list.
    EXPECT_EQ(water.position, 0) << "the editor's withdrawal, and it alone";
    // The viewer's crosswalk upload held one valid-looking row, so an empty table shows that it
    // was refused before anything was stored.
    EXPECT_EQ(CountRows(*db, "zip_districts"), 0);
}

// The refused uploads come first and the accepted one last, all with the same file, so the count
// of offices tells whether a refusal let rows through.
TEST_F(AdminPages, AnUploadNeedsTheSessionsTokenAndTheOwnOrigin) {
    auto [cookie, csrf] = Login("eve");
    std::string offices = ReadText(VOX_DEMO_DIR "/offices.csv");
    EXPECT_EQ(Send(Upload("/directory/offices", "", offices), cookie).status, 403);
    // This token has the right length and is still refused, so it is the value that counts.
    EXPECT_EQ(Send(Upload("/directory/offices", std::string(64, '0'), offices), cookie).status,
              403);
    EXPECT_EQ(
        Send(Upload("/directory/offices", csrf, offices), cookie, "http://evil.example").status,
        403);
    HttpRequest broken = Upload("/directory/offices", csrf, offices);
    broken.partsBroken = true;
    // Removes the file and leaves the token in place. The answer is thus 400 for the broken body,
    // where a lost token would give 403.
    broken.parts.pop_back();
    EXPECT_EQ(Send(broken, cookie).status, 400);
    auto db = OpenOrDie(admin.dbPath);
    // Checked before the accepted upload, while a stored row could only have come from one of the
    // four refused requests.
    EXPECT_EQ(CountRows(*db, "offices"), 0);
    HttpResponse stored = Send(Upload("/directory/offices", csrf, offices), cookie);
    EXPECT_EQ(stored.status, 200);
    EXPECT_NE(stored.body.find("Stored 10 offices"), std::string::npos) << stored.body;
    EXPECT_EQ(CountRows(*db, "offices"), 10);
}

} // namespace
} // namespace voxserver
