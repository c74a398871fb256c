#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "storage/database.h"
#include "storage/schema.h"
#include "test_server.h"
#include "votes/installation_rows.h"
#include "votes/installations.h"

namespace voxserver {
namespace {

class InstallationFlushTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = OpenOrDie(folder.Db("i"));
        tracker = std::make_unique<InstallationTracker>();
        ASSERT_TRUE(tracker->Preload(*db));
    }
    void Request(int count) {
        for (int i = 0; i < count; ++i) {
            char serial[17];
            std::snprintf(serial, sizeof serial, "S%07d", i);
            // Every installation is in memory: none is read.
            ASSERT_TRUE(
                tracker->SentFromMemory({serial, "01DA2B3C4D5E6F70", "1.09", "OH", "45402", 0}, 3));
        }
    }

    TempFolder folder;
    std::unique_ptr<Database> db;
    std::unique_ptr<InstallationTracker> tracker;
};

TEST_F(InstallationFlushTest, AWaitingVoteEndsTheTransactionAfterFiveHundredRows) {
    Request(30000);
    bool votesWait = true;
    auto chore = tracker->FlushChore([&votesWait] { return votesWait; });
    EXPECT_TRUE(chore(*db));
    EXPECT_EQ(CountRows(*db, "installations"), 500) << "committed, and no more";
    votesWait = false;
    EXPECT_TRUE(chore(*db));
    EXPECT_EQ(CountRows(*db, "installations"), 20500);
    EXPECT_FALSE(chore(*db)) << "the last of the batch";
    EXPECT_EQ(CountRows(*db, "installations"), 30000);
    Statement sent(*db, "SELECT COUNT(*) FROM installations WHERE newest_item_sent = 3 AND "
                        "requests = 1 AND state = 'OH' AND zip5 = '45402'");
    ASSERT_TRUE(sent.Step());
    EXPECT_EQ(sent.Int(0), 30000);
}

} // namespace
} // namespace voxserver

namespace voxserver {
namespace {

// A client inventing a serial for each feed request: served every time, but only its first
// twenty new serials (and ten a minute after) become installations; another address brings its
// own, and a serial recorded before is still followed.
TEST(NewSerialFlood, OneAddressAddsOnlyItsShareOfInstallations) {
    TempFolder folder;
    ASSERT_TRUE(PublishDemoCampaign(folder.Db("v")));
    auto server = std::make_unique<RunningServer>(folder.Db("v"));
    auto feed = [&](const std::string& serial, const char* from) {
        std::string raw = RawExchange(server->Port(),
                                      "GET /cgi-bin/voxmain.cgi?ver=1.09&ser=" + serial +
                                          " HTTP/1.1\r\nHost: x\r\n\r\n",
                                      from);
        auto answer = ParseResponse(raw);
        return answer ? answer->status : 0;
    };
    int served = 0;
    for (int i = 0; i < 300; ++i) {
        served += feed("F" + std::to_string(100000 + i), "127.0.0.8") == 200 ? 1 : 0;
    }
    EXPECT_EQ(served, 300) << "every feed request is answered";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(feed("G" + std::to_string(i), "127.0.0.9"), 200);
    }
    EXPECT_EQ(feed("F100000", "127.0.0.8"), 200) << "the first serial, asking again";
    server.reset(); // writes what is pending
    auto db = OpenOrDie(folder.Db("v"));
    EXPECT_EQ(CountRows(*db, "installations"), 25);
    Statement again(*db, "SELECT requests FROM installations WHERE serial = 'F100000'");
    ASSERT_TRUE(again.Step());
    EXPECT_EQ(again.Int(0), 2);
}

} // namespace
} // namespace voxserver

namespace voxserver {
namespace {

// A feed request recorded as the server records it: from memory, or once its mark is read.
bool SentThrough(InstallationTracker& tracker, MarkReads& reads, const char* serial,
                 int64_t newest) {
    FeedRequestReport report{serial, "01DA2B3C4D5E6F70", "1.09", "OH", "45402", 0};
    if (std::optional<bool> alert = tracker.SentFromMemory(report, newest)) {
        return *alert;
    }
    std::promise<MarkRead> read;
    reads.Read(Serial16(serial), false, [&read](const MarkRead& got) { read.set_value(got); });
    MarkRead got = read.get_future().get();
    EXPECT_TRUE(got.answered) << serial;
    return tracker.SentAfterRead(report, newest, got);
}

// Waits for the next second of the clock: last_seen is kept to the second.
void NextSecond() {
    std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> StoredSerials(Database& db) {
    std::vector<std::string> serials;
    Statement all(db, "SELECT serial FROM installations ORDER BY serial");
    while (all.Step()) {
        serials.push_back(all.Text(0));
    }
    return serials;
}

// Many addresses inventing serials: the table keeps its cap of rows, those seen most recently,
// and one deleted comes back as a new installation (sent the alert again).
TEST(InstallationsCap, TheRowsBeyondTheCapSeenLongestAgoAreDeleted) {
    TempFolder folder;
    std::string location = folder.Db("cap");
    auto db = OpenOrDie(location);
    InstallationTracker tracker(IsPostgresLocation(location), 3);
    ASSERT_TRUE(tracker.Preload(*db) || IsPostgresLocation(location));
    MarkReads reads(location, std::chrono::seconds(10), {});
    auto sent = [&](const char* serial) { return SentThrough(tracker, reads, serial, 4); };
    for (const char* serial : {"K1", "K2", "K3"}) {
        EXPECT_TRUE(sent(serial)) << serial;
    }
    ASSERT_TRUE(tracker.Flush(*db));
    EXPECT_EQ(StoredSerials(*db), (std::vector<std::string>{"K1", "K2", "K3"}));
    NextSecond();
    EXPECT_FALSE(sent("K1")) << "seen again, sent the alert before";
    for (const char* serial : {"K4", "K5"}) {
        EXPECT_TRUE(sent(serial)) << serial;
    }
    ASSERT_TRUE(tracker.Flush(*db));
    EXPECT_EQ(StoredSerials(*db), (std::vector<std::string>{"K1", "K4", "K5"}));
    NextSecond();
    EXPECT_TRUE(sent("K2")) << "deleted, so a new installation";
    EXPECT_FALSE(sent("K4"));
    EXPECT_FALSE(sent("K5"));
    ASSERT_TRUE(tracker.Flush(*db));
    EXPECT_EQ(StoredSerials(*db), (std::vector<std::string>{"K2", "K4", "K5"}));
    Statement k2(*db, "SELECT requests, newest_item_sent FROM installations WHERE serial = 'K2'");
    ASSERT_TRUE(k2.Step());
    EXPECT_EQ(k2.Int(0), 1) << "its requests counted from its return";
    EXPECT_EQ(k2.Int(1), 4);
}

// The cap through serve's option: a thousand serials from fifty addresses leave the cap's number.
TEST(InstallationsCap, ServeKeepsTheCapGivenUnderAFloodFromManyAddresses) {
    TempFolder folder;
    ASSERT_TRUE(PublishDemoCampaign(folder.Db("v")));
    ServerOptions options = TestServerOptions(folder.Db("v"));
    options.log = nullptr;
    options.installationsMax = 40;
    auto server = std::make_unique<RunningServer>(options);
    int served = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string from = "127.0.1." + std::to_string(1 + i % 50);
        std::string raw = RawExchange(server->Port(),
                                      "GET /cgi-bin/voxmain.cgi?ver=1.09&ser=M" +
                                          std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n",
                                      from.c_str());
        auto answer = ParseResponse(raw);
        served += answer && answer->status == 200 ? 1 : 0;
    }
    EXPECT_EQ(served, 1000);
    server.reset(); // writes what is pending
    auto db = OpenOrDie(folder.Db("v"));
    EXPECT_EQ(CountRows(*db, "installations"), 40);
}

} // namespace
} // namespace voxserver

namespace voxserver {
namespace {

InstallationSighting SightingOf(const std::string& serial, const char* version, int64_t requests,
                                int64_t newest, const char* seenAt = "2027-01-03T10:00:00Z") {
    InstallationSighting row;
    row.serial = Serial16(serial);
    std::snprintf(row.version.data(), row.version.size(), "%s", version);
    std::snprintf(row.clientTime.data(), row.clientTime.size(), "01DA2B3C4D5E6F70");
    std::snprintf(row.state.data(), row.state.size(), "OH");
    std::snprintf(row.zip5.data(), row.zip5.size(), "45402");
    std::snprintf(row.seenAt.data(), row.seenAt.size(), "%s", seenAt);
    row.requests = requests;
    row.newestSent = newest;
    return row;
}

// Folds rows and stores them in one transaction; the rows that were new.
int64_t StoreSightings(Database& db, std::vector<InstallationSighting> rows) {
    FoldSightings(rows);
    int64_t added = 0;
    Transaction transaction(db);
    EXPECT_TRUE(UpsertSightings(db, rows.data(), rows.size(), added)) << db.LastError();
    EXPECT_TRUE(transaction.Commit());
    return added;
}

// The multi-row upserts store every row of a batch, in statements of every size (1,234 rows
// take 500 + 500 + 128 + 64 + 32 + 8 + 2), and a serial repeated, within the batch or across
// batches, adds its requests and keeps the newest action it was sent.
TEST(InstallationRows, ABatchStoresExactlyItsRowsAndTheNewestMarks) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("rows"));
    std::vector<InstallationSighting> first;
    for (int i = 0; i < 1234; ++i) {
        char serial[17];
        std::snprintf(serial, sizeof serial, "W%05d", 1233 - i); // out of order on purpose
        first.push_back(SightingOf(serial, "1.09", 1, (1233 - i) % 7));
    }
    EXPECT_EQ(StoreSightings(*db, first), 1234);
    Statement totals(*db, "SELECT COUNT(*), SUM(requests), SUM(newest_item_sent), MIN(serial), "
                          "MAX(serial) FROM installations");
    ASSERT_TRUE(totals.Step());
    EXPECT_EQ(totals.Int(0), 1234);
    EXPECT_EQ(totals.Int(1), 1234);
    EXPECT_EQ(totals.Int(2), 3697);
    EXPECT_EQ(totals.Text(3), "W00000");
    EXPECT_EQ(totals.Text(4), "W01233");
    totals.Reset();

    std::vector<InstallationSighting> second = {
        SightingOf("W00005", "1.10", 1, 9), // stored mark 5: the newer 9 wins
        SightingOf("W00005", "1.11", 2, 3), // repeated: its fields, the requests of both
        SightingOf("W00006", "1.10", 1, 2), // stored mark 6 stays
        SightingOf("NEW1", "1.10", 1, 4),   SightingOf("NEW1", "1.12", 1, 8),
        SightingOf("NEW1", "1.13", 1, 6),
    };
    EXPECT_EQ(StoreSightings(*db, second), 1) << "NEW1 alone is new";
    struct Expected {
        const char* serial;
        const char* version;
        int64_t requests;
        int64_t newest;
    };
    for (const Expected& want :
         {Expected{"W00005", "1.11", 4, 9}, Expected{"W00006", "1.10", 2, 6},
          Expected{"NEW1", "1.13", 3, 8}, Expected{"W01233", "1.09", 1, 1}}) {
        Statement row(*db, "SELECT version, requests, newest_item_sent FROM installations "
                           "WHERE serial = ?");
        row.Bind(1, want.serial);
        ASSERT_TRUE(row.Step()) << want.serial;
        EXPECT_EQ(row.Text(0), want.version) << want.serial;
        EXPECT_EQ(row.Int(1), want.requests) << want.serial;
        EXPECT_EQ(row.Int(2), want.newest) << want.serial;
    }
    EXPECT_EQ(CountRows(*db, "installations"), 1235);
}

} // namespace
} // namespace voxserver

namespace voxserver {
namespace {

// Stores one sighting at seenAt of each serial (one transaction).
void SeenAt(Database& db, const std::vector<std::string>& serials, const char* seenAt) {
    std::vector<InstallationSighting> rows;
    for (const std::string& serial : serials) {
        rows.push_back(SightingOf(serial, "1.09", 1, 1, seenAt));
    }
    StoreSightings(db, rows);
}

// The cap deletes the rows seen longest ago, by last_seen and then by serial, though it finds
// them by the first sighting of their last day: a row seen twice on a day goes by its later
// sighting, after the rows seen in between; a batch bringing an older sighting than the one
// stored moves the row back; many rows seen again later on their day (more than one read
// brings) lie between.
TEST(InstallationRows, TheCapDeletesTheRowsSeenLongestAgoByTheirLastSighting) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("cap"));
    std::vector<std::string> many;
    for (int i = 0; i < 2500; ++i) {
        char serial[17];
        std::snprintf(serial, sizeof serial, "Z%04d", i);
        many.push_back(serial);
    }
    SeenAt(*db, {"A"}, "2027-01-01T08:00:00Z");
    SeenAt(*db, many, "2027-01-01T09:00:00Z");
    SeenAt(*db, {"T"}, "2027-01-01T11:00:00Z");
    SeenAt(*db, {"B", "F", "G", "T"}, "2027-01-01T12:00:00Z");
    SeenAt(*db, {"A"}, "2027-01-01T20:00:00Z");
    SeenAt(*db, many, "2027-01-01T21:00:00Z");
    SeenAt(*db, {"D"}, "2027-01-01T23:59:59Z");
    SeenAt(*db, {"E"}, "2027-01-02T08:00:00Z");
    SeenAt(*db, {"C"}, "2027-01-02T09:00:00Z");
    SeenAt(*db, {"C"}, "2027-01-02T09:30:00Z");
    SeenAt(*db, {"E"}, "2027-01-02T07:00:00Z"); // a batch older than the one stored

    auto deleteOldest = [&db](int64_t count) {
        std::vector<Serial16> deleted;
        Transaction transaction(*db);
        EXPECT_TRUE(DeleteSeenLongestAgo(*db, count, deleted)) << db->LastError();
        EXPECT_TRUE(transaction.Commit());
        std::vector<std::string> serials;
        for (const Serial16& serial : deleted) {
            serials.emplace_back(serial.View());
        }
        std::sort(serials.begin(), serials.end());
        return serials;
    };
    using Serials = std::vector<std::string>;
    EXPECT_EQ(deleteOldest(0), Serials{});
    EXPECT_EQ(deleteOldest(1), Serials{"B"});
    EXPECT_EQ(deleteOldest(3), (Serials{"F", "G", "T"}));
    EXPECT_EQ(deleteOldest(1), Serials{"A"});
    EXPECT_EQ(deleteOldest(2500), many);
    EXPECT_EQ(deleteOldest(2), (Serials{"D", "E"}));
    EXPECT_EQ(deleteOldest(5), Serials{"C"});
    EXPECT_EQ(deleteOldest(1), Serials{});
    EXPECT_EQ(CountRows(*db, "installations"), 0);
}

// A database of the schema before day_first_seen: each row stored then is given its last
// sighting as its day's first, and the cap deletes them by it as before.
TEST(InstallationRows, RowsOfAnOlderDatabaseAreDeletedByTheCapInTheirOrder) {
    TempFolder folder;
    std::string location = folder.Db("older");
    auto db = OpenOrDie(location);
    bool sqlite = db->Kind() == Engine::Sqlite;
    std::string before = std::to_string(SchemaVersion() - 1);
    ASSERT_TRUE(db->Exec(
        ((sqlite ? "DROP INDEX installations_by_day_first_seen; "
                   "ALTER TABLE installations DROP COLUMN day_first_seen; "
                   "PRAGMA user_version = " +
                       before + "; "
                 : "ALTER TABLE installations DROP COLUMN day_first_seen; "
                   "ALTER TABLE installations RESET (fillfactor); "
                   "UPDATE schema_version SET version = " +
                       before + "; ") +
         std::string(
             "CREATE INDEX installations_by_last_seen ON installations (last_seen, serial); "
             "INSERT INTO installations (serial, first_seen, last_seen, client_time, "
             "version, state, zip5, auto, requests, newest_item_sent) VALUES "
             "('OLD1', '2026-11-01T08:00:00Z', '2026-12-30T10:00:00Z', 'c', '1.09', "
             "'OH', '45402', 0, 5, 2), "
             "('OLD2', '2026-11-02T08:00:00Z', '2026-12-29T23:00:00Z', 'c', '1.09', "
             "'OH', '45402', 0, 3, 2), "
             "('OLD3', '2026-11-03T08:00:00Z', '2026-12-31T01:00:00Z', 'c', '1.09', "
             "'OH', '45402', 0, 1, 2)"))
            .c_str()))
        << db->LastError();
    db.reset();
    db = OpenOrDie(location);
    Statement migrated(*db, "SELECT COUNT(*) FROM installations WHERE day_first_seen = last_seen");
    ASSERT_TRUE(migrated.Step());
    EXPECT_EQ(migrated.Int(0), 3);
    migrated.Reset();
    std::vector<Serial16> deleted;
    Transaction transaction(*db);
    ASSERT_TRUE(DeleteSeenLongestAgo(*db, 2, deleted));
    ASSERT_TRUE(transaction.Commit());
    ASSERT_EQ(deleted.size(), 2u);
    std::vector<std::string> serials = {std::string(deleted[0].View()),
                                        std::string(deleted[1].View())};
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"OLD1", "OLD2"}));
    if (!sqlite) {
        Statement options(*db, "SELECT array_to_string(reloptions, ',') FROM pg_class "
                               "WHERE relname = 'installations'");
        ASSERT_TRUE(options.Step());
        EXPECT_EQ(options.Text(0), "fillfactor=50");
    }
}

// On PostgreSQL a row seen again on its day changes no indexed column and its new version fits
// beside the old one, even with every row of the table seen again in one batch: a heap-only
// update, no index entry written. The first sighting on a new day moves the row in the index.
TEST(PostgresOnlyInstallationRows, RowsSeenAgainOnTheirDayAreUpdatedWithoutIndexEntries) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("hot"));
    std::vector<std::string> serials;
    for (int i = 0; i < 1000; ++i) {
        serials.push_back("H" + std::to_string(100000 + i));
    }
    SeenAt(*db, serials, "2027-01-03T10:00:00Z");
    std::vector<InstallationSighting> again;
    for (size_t i = 0; i < serials.size(); ++i) {
        again.push_back(SightingOf(serials[i], "1.10", 1, 2,
                                   i % 100 == 0 ? "2027-01-04T00:00:01Z" : "2027-01-03T23:59:59Z"));
    }
    Transaction transaction(*db);
    int64_t added = 0;
    ASSERT_TRUE(UpsertSightings(*db, again.data(), again.size(), added)) << db->LastError();
    Statement updates(*db, "SELECT n_tup_upd, n_tup_hot_upd FROM pg_stat_xact_user_tables "
                           "WHERE relname = 'installations'");
    ASSERT_TRUE(updates.Step()) << db->LastError();
    EXPECT_EQ(updates.Int(0), 1000);
    EXPECT_EQ(updates.Int(1), 990) << "all but the ten seen on the next day";
    updates.Reset();
    EXPECT_TRUE(transaction.Commit());
    EXPECT_EQ(added, 0);
}

} // namespace
} // namespace voxserver

namespace voxserver {
namespace {

// What a read of serial finds, waited for.
MarkRead ReadNow(MarkReads& reads, const std::string& serial, bool withBefore = false) {
    std::promise<MarkRead> read;
    reads.Read(Serial16(serial), withBefore, [&read](const MarkRead& got) { read.set_value(got); });
    return read.get_future().get();
}

// Many feeds waiting at once are read together, 256 serials to a statement at most, and each
// gets its own installation's mark, or none when it has no row.
TEST(MarkReadsTest, ManyWaitingAreReadTogetherEachWithItsOwnMark) {
    TempFolder folder;
    std::string location = folder.Db("marks");
    auto db = OpenOrDie(location);
    std::vector<InstallationSighting> stored;
    for (int i = 0; i < 600; ++i) {
        stored.push_back(SightingOf("R" + std::to_string(i), "1.09", 1, 1 + i % 7));
    }
    ASSERT_EQ(StoreSightings(*db, stored), 600);
    // The first round holds the reader while the rest come: they wait for one round together.
    std::promise<void> held;
    std::shared_future<void> release = held.get_future().share();
    MarkReads reads(location, std::chrono::seconds(10), [release](Database&) { release.wait(); });
    std::mutex mutex;
    std::map<std::string, MarkRead> found;
    std::atomic<int> answered{0};
    reads.Read(Serial16("R0"), true, [&](const MarkRead&) { ++answered; });
    for (int i = 0; i < 700; ++i) { // the last hundred have no row
        std::string serial = "R" + std::to_string(i);
        reads.Read(Serial16(serial), false, [&, serial](const MarkRead& got) {
            std::lock_guard<std::mutex> lock(mutex);
            found[serial] = got;
            ++answered;
        });
    }
    held.set_value();
    for (int wait = 0; answered < 701 && wait < 1000; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(answered, 701);
    int wrong = 0;
    std::string first;
    for (int i = 0; i < 700; ++i) {
        const MarkRead& got = found["R" + std::to_string(i)];
        std::optional<int64_t> want;
        if (i < 600) {
            want = 1 + i % 7;
        }
        if (!got.answered || got.stored != want) {
            first = wrong++ ? first : "R" + std::to_string(i);
        }
    }
    EXPECT_EQ(wrong, 0) << "the first read wrong: " << first;
}

// A read the database does not answer within the wait is answered as not read, and while it is
// overdue every new one at once; once the database answers, reads are read again.
TEST(MarkReadsTest, AReadOverdueIsAnsweredUnreadAndSoIsEveryOneWhileItIs) {
    TempFolder folder;
    std::string location = folder.Db("late");
    auto db = OpenOrDie(location);
    ASSERT_EQ(StoreSightings(*db, {SightingOf("LATE1", "1.09", 1, 5)}), 1);
    std::promise<void> held;
    std::shared_future<void> release = held.get_future().share();
    std::atomic<bool> stall{true};
    MarkReads reads(location, std::chrono::milliseconds(50), [&](Database&) {
        if (stall) {
            release.wait(); // a database that does not answer
        }
    });
    auto start = std::chrono::steady_clock::now();
    MarkRead first = ReadNow(reads, "LATE1", true);
    auto firstTook = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(first.answered);
    EXPECT_GE(firstTook, std::chrono::milliseconds(50)) << "answered before its wait";
    EXPECT_LT(firstTook, std::chrono::milliseconds(1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // well past the wait
    start = std::chrono::steady_clock::now();
    MarkRead next = ReadNow(reads, "LATE1");
    EXPECT_FALSE(next.answered);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40))
        << "waited though the read under way is overdue";
    stall = false;
    held.set_value();
    MarkRead again;
    for (int tries = 0; tries < 100 && !again.answered; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the late round ends
        again = ReadNow(reads, "LATE1");
    }
    EXPECT_TRUE(again.answered);
    EXPECT_EQ(again.stored, std::optional<int64_t>(5));
}

} // namespace
} // namespace voxserver

namespace voxserver {
namespace {

// A round held from before (a campaign being loaded) answers its own requests when it ends,
// however long that takes; a request that came meanwhile keeps its own deadline.
TEST(MarkReadsTest, ARoundHeldAnswersItsRequestsReadWhileLaterOnesKeepTheirWait) {
    TempFolder folder;
    std::string location = folder.Db("held");
    auto db = OpenOrDie(location);
    ASSERT_EQ(StoreSightings(*db, {SightingOf("HELD1", "1.09", 1, 6)}), 1);
    MarkReads* self = nullptr;
    std::promise<void> begun;
    MarkReads reads(location, std::chrono::milliseconds(30), [&](Database&) {
        self->HoldRound();
        begun.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    self = &reads;
    std::promise<MarkRead> held;
    reads.Read(Serial16("HELD1"), true, [&held](const MarkRead& got) { held.set_value(got); });
    begun.get_future().wait();
    std::promise<MarkRead> later;
    auto start = std::chrono::steady_clock::now();
    reads.Read(Serial16("HELD1"), false, [&later](const MarkRead& got) { later.set_value(got); });
    MarkRead laterGot = later.get_future().get();
    EXPECT_FALSE(laterGot.answered) << "it keeps its own wait";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    MarkRead heldGot = held.get_future().get();
    EXPECT_TRUE(heldGot.answered) << "answered at its deadline though its round was held";
    EXPECT_EQ(heldGot.stored, std::optional<int64_t>(6));
}

} // namespace
} // namespace voxserver

namespace voxserver {
namespace {

// A request that asks for before (the campaign's check) has it run, even when the request itself
// is answered without a read: the next feed finds what the check loads.
TEST(MarkReadsTest, ACheckAskedForRunsThoughItsRequestIsAnsweredUnread) {
    TempFolder folder;
    std::string location = folder.Db("check");
    auto db = OpenOrDie(location);
    std::promise<void> held;
    std::shared_future<void> release = held.get_future().share();
    std::atomic<int> checks{0};
    MarkReads reads(location, std::chrono::milliseconds(20), [&](Database&) {
        if (checks++ == 0) {
            release.wait(); // the first check stalls
        }
    });
    EXPECT_FALSE(ReadNow(reads, "", true).answered);
    std::this_thread::sleep_for(std::chrono::milliseconds(40)); // the round is overdue
    EXPECT_FALSE(ReadNow(reads, "", true).answered) << "answered at once, unread";
    held.set_value();
    for (int wait = 0; checks < 2 && wait < 200; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(checks, 2) << "the second check asked for was run";
}

} // namespace
} // namespace voxserver
