// The staff's passwords, accounts, sessions and failed logins: Argon2id hashes that match their
// password alone, the last admin kept, sessions that end when idle, when old and at logout (the
// clock given, never waited for), CSRF tokens bound to their session, and logins that slow
// down after failures and recover.
#include <gtest/gtest.h>

#include "storage/audit.h"
#include "test_database.h"
#include "test_server.h"
#include "votes/login_throttle.h"
#include "votes/staff_accounts.h"
#include "votes/staff_sessions.h"

namespace voxserver {
namespace {

constexpr char Password[] = "correct horse battery";
// Stands in the trail as who acted and from where. The audit test expects these two texts in its
// oldest entry, the one that Add leaves.
const AuditActor Shell{"root", "local"};

// The encoded hash carries its own salt and cost settings, so the stored string and the typed
// password are all that PasswordMatches needs.
TEST(StaffPasswordTest, Argon2idHashMatchesItsPasswordAlone) {
    std::string hash = HashPassword(Password);
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_EQ(hash.find(Password), std::string::npos);
    EXPECT_TRUE(PasswordMatches(hash, Password));
    EXPECT_FALSE(PasswordMatches(hash, "correct horse batterY"));
    EXPECT_FALSE(PasswordMatches(hash, ""));
    // Salted: the same password never hashes alike twice.
    EXPECT_NE(HashPassword(Password), hash);
    // A stored value that is no hash matches nothing, not even itself.
    EXPECT_FALSE(PasswordMatches("", ""));
    // If a plain password ever stood in the hash column, typing it must still not log anyone in.
    EXPECT_FALSE(PasswordMatches(Password, Password));
    // Four characters off the end leave a readable start with a shorter digest. It must be
    // refused, not compared as far as it goes.
    EXPECT_FALSE(PasswordMatches(hash.substr(0, hash.size() - 4), Password));
}

TEST(StaffPasswordTest, NamesAndPasswordsOutsideTheRulesAreRefused) {
    std::string why;
    for (const char* name : {"ann", "ann.lee@narvel.example", "a-b_c", "A1"}) {
        EXPECT_TRUE(IsStaffName(name, why)) << name << ": " << why;
    }
    // A dot or a hyphen is accepted inside a name but not as its first character. The name ending
    // in a newline catches a pattern whose end anchor lets one trailing newline through.
    for (const char* name : {"", "<script>", "ann lee", ".ann", "-x", "ann\n", "ann'--"}) {
        EXPECT_FALSE(IsStaffName(name, why)) << name;
    }
    EXPECT_FALSE(IsStaffName(std::string(65, 'a'), why));
    EXPECT_TRUE(IsAcceptablePassword("0123456789", why));
    // Ten characters are enough and nine are not. The tab below is refused for what it is, since
    // that password has eleven characters, and 1025 characters are too many.
    EXPECT_FALSE(IsAcceptablePassword("012345678", why));
    EXPECT_FALSE(IsAcceptablePassword("0123456789\t", why));
    EXPECT_FALSE(IsAcceptablePassword(std::string(1025, 'a'), why));
}

// Gives each test an empty database in a folder of its own, so accounts, sessions and counts never
// carry over from one test to the next.
class StaffAccountsTest : public ::testing::Test {
  protected:
    void SetUp() override { db = OpenOrDie(folder.Db("staff")); }
    // A failed ASSERT leaves this helper only, not the test that called it. The local error hides
    // the fixture's member of the same name.
    void Add(const std::string& name, StaffRole role) {
        std::string error;
        ASSERT_EQ(AddStaffUser(*db, {name, role, ""}, Password, Shell, error), StaffChange::Done)
            << error;
    }
    // Declared before db so that it is destroyed after it: the connection is closed before the
    // folder goes.
    TempFolder folder;
    std::unique_ptr<Database> db;
    std::string error;
};

TEST_F(StaffAccountsTest, AddListRemoveAndTheLastAdminStays) {
    Add("ann", StaffRole::Admin);
    Add("bob", StaffRole::Viewer);
    // The name alone decides: asking for another role does not turn the add into an update, and
    // bob is still a viewer in the list below.
    EXPECT_EQ(AddStaffUser(*db, {"bob", StaffRole::Admin, ""}, Password, Shell, error),
              StaffChange::Exists);
    auto users = ListStaffUsers(*db);
    ASSERT_TRUE(users);
    ASSERT_EQ(users->size(), 2u);
    EXPECT_EQ((*users)[0].name, "ann");
    EXPECT_EQ((*users)[0].role, StaffRole::Admin);
    EXPECT_EQ((*users)[1].role, StaffRole::Viewer);
    // While ann is the only admin, removing her and giving her a lower role are both refused, as
    // either would leave nobody to manage the accounts. Once bob is an admin the same removal goes
    // through.
    EXPECT_EQ(RemoveStaffUser(*db, "ann", Shell, error), StaffChange::LastAdmin);
    EXPECT_EQ(SetStaffRole(*db, "ann", StaffRole::Editor, Shell, error), StaffChange::LastAdmin);
    EXPECT_EQ(SetStaffRole(*db, "bob", StaffRole::Admin, Shell, error), StaffChange::Done);
    EXPECT_EQ(RemoveStaffUser(*db, "ann", Shell, error), StaffChange::Done);
    EXPECT_EQ(RemoveStaffUser(*db, "ann", Shell, error), StaffChange::Missing);
    EXPECT_EQ(ResetStaffPassword(*db, "nobody", Password, Shell, error), StaffChange::Missing);
    // The password is stored as its hash only.
    Statement stored(*db, "SELECT password_hash FROM staff_users WHERE name = 'bob'");
    // Reads the column itself, because the list of users would not show what was really written.
    ASSERT_TRUE(stored.Step());
    EXPECT_TRUE(PasswordMatches(stored.Text(0), Password));
    EXPECT_EQ(stored.Text(0).find(Password), std::string::npos);
}

TEST_F(StaffAccountsTest, EachChangeIsInTheAuditTrailWithWhoAndWhere) {
    Add("ann", StaffRole::Admin);
    AuditActor web{"ann", "192.0.2.7"};
    ASSERT_EQ(AddStaffUser(*db, {"cy", StaffRole::Editor, ""}, Password, web, error),
              StaffChange::Done);
    ASSERT_EQ(ResetStaffPassword(*db, "cy", "another password", web, error), StaffChange::Done);
    ASSERT_EQ(SetStaffRole(*db, "cy", StaffRole::Viewer, web, error), StaffChange::Done);
    ASSERT_EQ(RemoveStaffUser(*db, "cy", web, error), StaffChange::Done);
    // A refused change leaves no entry.
    ASSERT_EQ(RemoveStaffUser(*db, "ann", web, error), StaffChange::LastAdmin);
    auto trail = ReadAuditTrail(*db, 0, 10);
    ASSERT_TRUE(trail);
    // One entry from Add and four from the changes made as web. An entry for the refused removal
    // would make it six.
    ASSERT_EQ(trail->size(), 5u);
    // Newest first, so the order is the reverse of the calls above. The columns are actor,
    // address, action and detail; the detail names the role where one is given, and never a
    // password.
    const char* expected[][4] = {{"ann", "192.0.2.7", "users remove", "cy"},
                                 {"ann", "192.0.2.7", "users role", "cy as viewer"},
                                 {"ann", "192.0.2.7", "users reset-password", "cy"},
                                 {"ann", "192.0.2.7", "users add", "cy as editor"},
                                 {"root", "local", "users add", "ann as admin"}};
    for (size_t i = 0; i < 5; ++i) {
        const AuditEntry& entry = (*trail)[i].entry;
        EXPECT_EQ(entry.actor, expected[i][0]);
        EXPECT_EQ(entry.address, expected[i][1]);
        EXPECT_EQ(entry.action, expected[i][2]);
        EXPECT_EQ(entry.detail, expected[i][3]);
        EXPECT_FALSE((*trail)[i].at.empty());
    }
}

// Adds two accounts of different roles and passes every time in as a number, so hours of session
// life are tested without waiting.
class StaffSessionTest : public StaffAccountsTest {
  protected:
    // The base must run first: it opens the database that Add writes to.
    void SetUp() override {
        StaffAccountsTest::SetUp();
        Add("ann", StaffRole::Admin);
        Add("bob", StaffRole::Editor);
    }
    // Uses EXPECT because ASSERT does not compile in a function that returns a value. A failed
    // login gives an empty token, which Check then finds Unknown.
    std::string Login(const std::string& user, int64_t at) {
        auto token = CreateStaffSession(*db, user, "127.0.0.1", at, error);
        EXPECT_TRUE(token) << error;
        return token.value_or("");
    }
    // Not a mere look: a Valid check moves the idle limit on and an Expired one deletes the
    // session, so the number and order of the calls matter in the tests below. The session found
    // is left in the fixture's session member.
    SessionCheck Check(const std::string& token, int64_t at) {
        return FindStaffSession(*db, token, at, limits, session);
    }
    // Seconds, unlike the login throttle's times further down, which are milliseconds.
    const int64_t start = 1'800'000'000;
    SessionLimits limits; // 30 minutes idle, 12 hours in all
    StaffSession session;
};

TEST_F(StaffSessionTest, ATokenIsFreshAtEveryLoginAndStoredOnlyHashed) {
    std::string first = Login("ann", start);
    std::string second = Login("ann", start);
    EXPECT_TRUE(IsSessionTokenText(first));
    EXPECT_NE(first, second);
    ASSERT_EQ(Check(first, start + 1), SessionCheck::Valid);
    EXPECT_EQ(session.user, "ann");
    EXPECT_EQ(session.role, StaffRole::Admin);
    Statement rows(*db, "SELECT token_hash FROM staff_sessions");
    int count = 0;
    while (rows.Step()) {
        std::string stored = rows.Text(0);
        EXPECT_EQ(stored.find(first), std::string::npos);
        EXPECT_EQ(stored.find(second), std::string::npos);
        ++count;
    }
    // Without the count, an empty table would pass the loop above unseen. It also shows that a
    // second login adds a session and does not replace the first.
    EXPECT_EQ(count, 2);
    // Not a token, or one of another session's letters changed: no session.
    for (std::string other : {std::string(""), std::string("zz"), first.substr(1) + "0",
                              std::string(64, '0'), first.substr(0, 63)}) {
        // The shifted token keeps the length of the real one, so a check of the length alone would
        // not turn it away.
        EXPECT_EQ(Check(other, start + 1), SessionCheck::Unknown) << other;
    }
    std::string upper = first;
    upper[0] = upper[0] == 'a' ? 'A' : upper[0];
    // Only a token that begins with 'a' is changed here. With any other first character upper is
    // still the real token, which would rightly be Valid.
    if (upper != first) {
        EXPECT_EQ(Check(upper, start + 1), SessionCheck::Unknown);
    }
}

TEST_F(StaffSessionTest, AnIdleSessionEndsAfterThirtyMinutes) {
    std::string token = Login("ann", start);
    // Each request moves the idle limit on.
    EXPECT_EQ(Check(token, start + 29 * 60 + 59), SessionCheck::Valid);
    // This is 3598 seconds after the login, far beyond 30 minutes, but only 1799 after the last
    // request.
    EXPECT_EQ(Check(token, start + 2 * (29 * 60 + 59)), SessionCheck::Valid);
    // Exactly 1800 seconds after the last request: the limit itself already counts as expired.
    EXPECT_EQ(Check(token, start + 2 * (29 * 60 + 59) + 30 * 60), SessionCheck::Expired);
    // Ended on the server: it stays ended, whatever the clock says next.
    EXPECT_EQ(Check(token, start + 10), SessionCheck::Unknown);
    EXPECT_EQ(CountRows(*db, "staff_sessions"), 0);
}

TEST_F(StaffSessionTest, ASessionEndsTwelveHoursAfterTheLoginHoweverBusy) {
    std::string token = Login("ann", start);
    int64_t at = start;
    // The checks fall every 600 seconds, the last at 42600, which is 11 hours 50 minutes. Each one
    // is well within the idle limit.
    for (; at + 10 * 60 < start + 12 * 3600; at += 10 * 60) {
        ASSERT_EQ(Check(token, at + 10 * 60), SessionCheck::Valid) << (at - start);
    }
    // Only 10 minutes after the last request, so it is the age of 43200 seconds that ends the
    // session and not idleness.
    EXPECT_EQ(Check(token, start + 12 * 3600), SessionCheck::Expired);
}

TEST_F(StaffSessionTest, LogoutRemovedUserAndNewPasswordEndSessions) {
    std::string ann = Login("ann", start);
    std::string bob = Login("bob", start);
    std::string bobElsewhere = Login("bob", start);
    ASSERT_TRUE(EndStaffSession(*db, ann));
    EXPECT_EQ(Check(ann, start + 1), SessionCheck::Unknown);
    EXPECT_EQ(Check(bob, start + 1), SessionCheck::Valid);
    // A new password ends all of bob's sessions, not just one: whoever got in with the old
    // password is out as well.
    ASSERT_EQ(ResetStaffPassword(*db, "bob", "a new password", Shell, error), StaffChange::Done);
    EXPECT_EQ(Check(bob, start + 2), SessionCheck::Unknown);
    EXPECT_EQ(Check(bobElsewhere, start + 2), SessionCheck::Unknown);
    // The reset left bob without a session, so a new one is needed to show that removing the user
    // ends it too.
    std::string again = Login("bob", start + 3);
    ASSERT_EQ(RemoveStaffUser(*db, "bob", Shell, error), StaffChange::Done);
    EXPECT_EQ(Check(again, start + 4), SessionCheck::Unknown);
}

// The session was opened while bob was an editor. It stays valid but reports the new role, so a
// role taken away does not live on until the next login.
TEST_F(StaffSessionTest, ARoleChangeHoldsFromTheNextRequest) {
    std::string bob = Login("bob", start);
    ASSERT_EQ(SetStaffRole(*db, "bob", StaffRole::Viewer, Shell, error), StaffChange::Done);
    ASSERT_EQ(Check(bob, start + 1), SessionCheck::Valid);
    EXPECT_EQ(session.role, StaffRole::Viewer);
}

TEST_F(StaffSessionTest, ExpiredSessionsAreDeletedInBulk) {
    Login("ann", start);
    std::string fresh = Login("bob", start + 40 * 60);
    // At 45 minutes ann has been idle for 45 and goes, while bob, who logged in at 40, has been
    // idle for 5 and stays.
    ASSERT_TRUE(DeleteExpiredSessions(*db, start + 45 * 60, limits));
    EXPECT_EQ(CountRows(*db, "staff_sessions"), 1);
    EXPECT_EQ(Check(fresh, start + 46 * 60), SessionCheck::Valid);
}

// The CSRF token is worked out from the session token, the same each time, so it can be checked
// without being stored. It differs from the session token, so a page that carries it does not give
// the session away.
TEST(StaffCsrfTest, TheTokenIsTheSessionsOwn) {
    std::string token(64, 'a');
    std::string other(64, 'b');
    std::string csrf = CsrfTokenOf(token);
    ASSERT_EQ(csrf.size(), 64u);
    EXPECT_NE(csrf, token);
    EXPECT_EQ(CsrfTokenOf(token), csrf);
    EXPECT_TRUE(CsrfTokenMatches(token, csrf));
    EXPECT_FALSE(CsrfTokenMatches(other, csrf));
    EXPECT_FALSE(CsrfTokenMatches(token, CsrfTokenOf(other)));
    EXPECT_FALSE(CsrfTokenMatches(token, ""));
    EXPECT_FALSE(CsrfTokenMatches(token, csrf.substr(0, 63)));
    EXPECT_FALSE(CsrfTokenMatches(token, csrf + "0"));
    // Text that is no token has no CSRF token, as the next line shows. Two empty values must
    // therefore be refused and not pass as equal.
    EXPECT_FALSE(CsrfTokenMatches("", CsrfTokenOf("")));
    EXPECT_EQ(CsrfTokenOf("not a token"), "");
}

TEST(LoginThrottleTest, TheDelayDoublesFromTheFifthFailureUpToFifteenMinutes) {
    ThrottleRule rule;
    // Pairs of failures and seconds: from the fifth on the delay is 2 to the power of failures
    // minus 5, so 10 gives 32 and 14 gives 512. At 15 it would be 1024 and is held at 900. A
    // million failures must give 900 too, so the doubling may not overflow.
    const int64_t expected[][2] = {{0, 0},    {1, 0},    {4, 0},    {5, 1},
                                   {6, 2},    {7, 4},    {10, 32},  {14, 512},
                                   {15, 900}, {16, 900}, {60, 900}, {1000000, 900}};
    for (const auto& [failures, delay] : expected) {
        EXPECT_EQ(ThrottleDelay(failures, rule), delay) << failures;
    }
}

TEST_F(StaffAccountsTest, FailedLoginsAreCountedAndForgotten) {
    ThrottleRule rule;
    const int64_t t = 1'800'000'000'000; // milliseconds
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(RecordLoginFailure(*db, "user:ann", t + i * 1000, rule));
        EXPECT_EQ(LoginWait(*db, "user:ann", t + i * 1000, rule), 0) << i;
    }
    // The fifth, late in its second: the wait is a whole second from it, not the second's rest.
    ASSERT_TRUE(RecordLoginFailure(*db, "user:ann", t + 10'900, rule));
    EXPECT_EQ(LoginWait(*db, "user:ann", t + 10'900, rule), 1);
    // 800 milliseconds are left of the wait that ends at 11'900. The rest is rounded up, so a
    // caller is never told 0 while still held back.
    EXPECT_EQ(LoginWait(*db, "user:ann", t + 11'100, rule), 1);
    EXPECT_EQ(LoginWait(*db, "user:ann", t + 11'900, rule), 0);
    ASSERT_TRUE(RecordLoginFailure(*db, "user:ann", t + 12'000, rule));
    // The sixth failure doubles the wait to two seconds, which end at 14'000. At 13'500 the half
    // second left is again told as 1.
    EXPECT_EQ(LoginWait(*db, "user:ann", t + 12'000, rule), 2);
    EXPECT_EQ(LoginWait(*db, "user:ann", t + 13'500, rule), 1);
    EXPECT_EQ(LoginWait(*db, "user:ann", t + 14'000, rule), 0);
    // Each subject counts alone.
    EXPECT_EQ(LoginWait(*db, "address:127.0.0.1", t + 12'000, rule), 0);
    // An hour without failure forgets them: the next one is a first again.
    const int64_t later = t + 12'000 + 3'600'000;
    EXPECT_EQ(LoginWait(*db, "user:ann", later, rule), 0);
    ASSERT_TRUE(RecordLoginFailure(*db, "user:ann", later, rule));
    // Counted as a first failure, so there is no wait. Had the old six still counted, this would
    // be the seventh, with a wait of 4 seconds.
    EXPECT_EQ(LoginWait(*db, "user:ann", later, rule), 0);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(RecordLoginFailure(*db, "user:ann", later + 1000, rule));
    }
    // 21 failures by now, far past the fifteenth where the delay reaches its upper limit.
    EXPECT_EQ(LoginWait(*db, "user:ann", later + 1000, rule), 900);
    ASSERT_TRUE(ForgetLoginFailures(*db, "user:ann"));
    EXPECT_EQ(LoginWait(*db, "user:ann", later + 1000, rule), 0);
    // Counts forgotten are deleted with the next failure: guessed names do not pile up.
    for (const char* guessed : {"user:a1", "user:a2", "user:a3"}) {
        ASSERT_TRUE(RecordLoginFailure(*db, guessed, later, rule));
    }
    // Exactly an hour after the three guessed names failed, so recording this failure deletes
    // their rows and leaves its own as the only one.
    ASSERT_TRUE(RecordLoginFailure(*db, "user:b", later + 3'600'000, rule));
    EXPECT_EQ(CountRows(*db, "login_failures"), 1);
}

} // namespace
} // namespace voxserver
