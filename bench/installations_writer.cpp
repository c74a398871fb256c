// The installations writer's rows per second: ROWS new installations recorded as feed requests
// and written as the server writes them (its flush chore, transaction after transaction, no vote
// waiting), then the same installations again with a newer action sent (every row updated), then
// ROWS others, new, with the table at its cap of ROWS (each transaction deletes as many rows,
// those seen longest ago, as it adds).
// Built against this tree and against an older one (bench/installations-writer), the same source.
//   installations_writer DATABASE ROWS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "storage/database.h"
#include "storage/read_pool.h"
#include "votes/installations.h"

// The code before the marks were read apart from the requests took a pool of readers.
#if __has_include("votes/mark_reads.h")
#define VOX_READS_APART 1
#else
#define VOX_READS_APART 0
#endif

namespace {

using voxserver::Database;

// Records rows feed requests, then times the writer; rows per second.
double Round(Database& db, voxserver::InstallationTracker& tracker, int rows, int64_t newest,
             char prefix = 'B') {
    for (int i = 0; i < rows; ++i) {
        char serial[17];
        std::snprintf(serial, sizeof serial, "%c%09d", prefix, i);
        voxserver::FeedRequestReport report{serial, "01DA2B3C4D5E6F70", "1.09", "OH", "45402", 0};
#if VOX_READS_APART
        tracker.SentFromMemory(report, newest);
#else
        tracker.Sent(report, newest);
#endif
    }
    auto start = std::chrono::steady_clock::now();
    auto chore = tracker.FlushChore([] { return false; });
    while (chore(db)) {
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return rows / took.count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: installations_writer DATABASE ROWS\n");
        return 2;
    }
    std::string error;
    auto db = Database::Open(argv[1], error);
    // Each run from an empty table, without the dead rows of the one before.
    if (!db || !db->Exec(db->Kind() == voxserver::Engine::Postgres ? "TRUNCATE installations"
                                                                   : "DELETE FROM installations",
                         &error)) {
        std::fprintf(stderr, "installations_writer: %s\n", error.c_str());
        return 1;
    }
    int rows = std::atoi(argv[2]);
    // One server's own table, read into memory at the start: no request reads the database, so
    // the time is the writer's alone.
#if VOX_READS_APART
    voxserver::InstallationTracker tracker(false, rows);
#else
    voxserver::ReadPool readers(argv[1]);
    voxserver::InstallationTracker tracker(readers, false, rows);
#endif
    if (!tracker.Preload(*db)) {
        std::fprintf(stderr, "installations_writer: the installations were not read\n");
        return 1;
    }
    double added = Round(*db, tracker, rows, 3);
    double updated = Round(*db, tracker, rows, 4);
    voxserver::Statement check(*db,
                               "SELECT COUNT(*) FROM installations WHERE newest_item_sent = 4 AND "
                               "requests = 2");
    if (!check.Step() || check.Int(0) != rows) {
        std::fprintf(stderr, "installations_writer: the rows written are not the rows sent\n");
        return 1;
    }
    check.Reset();
    double capped = Round(*db, tracker, rows, 5, 'C');
    voxserver::Statement kept(*db, "SELECT COUNT(*) FROM installations WHERE serial LIKE 'C%'");
    if (!kept.Step() || kept.Int(0) != rows) {
        std::fprintf(stderr, "installations_writer: the cap did not keep the newest rows\n");
        return 1;
    }
    kept.Reset();
    std::printf("%.0f %.0f %.0f\n", added, updated, capped);
    return 0;
}
