// A second connection opened in a process that has the SQLite database open already (the
// administration's, the delivery's) leaves the first one's locks alone: another process that
// reads the database and closes it does not take the write-ahead log for unused and delete it,
// so what the first connection commits next is seen by everyone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include "storage/audit.h"
#include "test_server.h"

namespace voxserver {
namespace {

// The audit entries another process (the sqlite3 shell) counts; -1 when it cannot.
int CountedOutside(const std::string& file) {
    std::string command = "sqlite3 '" + file + "' 'SELECT COUNT(*) FROM audit'";
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
        return -1;
    }
    int count = -1;
    if (std::fscanf(out, "%d", &count) != 1) {
        count = -1;
    }
    pclose(out);
    return count;
}

TEST(SqliteOnlyLocksTest, ASecondConnectionLeavesTheWriteAheadLogInUse) {
    TempFolder folder;
    std::string file = folder.File("w.db");
    auto first = OpenOrDie(file);
    std::string error;
    ASSERT_TRUE(RecordAudit(*first, {"root", "local", "one", ""}, error)) << error;
    auto second = OpenOrDie(file);
    ASSERT_EQ(CountedOutside(file), 1);
    struct stat info {};
    EXPECT_EQ(stat((file + "-wal").c_str(), &info), 0) << "the write-ahead log was deleted";
    ASSERT_TRUE(RecordAudit(*first, {"root", "local", "two", ""}, error)) << error;
    ASSERT_TRUE(RecordAudit(*second, {"root", "local", "three", ""}, error)) << error;
    EXPECT_EQ(CountedOutside(file), 3);
}

} // namespace
} // namespace voxserver
