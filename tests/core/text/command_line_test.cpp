#include <gtest/gtest.h>

#include <string>

#include "text/command_line.h"

namespace {

struct Case {
    std::string Line;
    std::string SelfPath;
    RunSwitch Switch;
};

const std::string Path = "C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe";

TEST(CommandLine, ReadsThePathAndTheRemovalSwitch) {
    const Case cases[] = {
        {"\"" + Path + "\"", Path, RunSwitch::None},
        {"\"" + Path + "\" /r", Path, RunSwitch::Removal},
        {"\"" + Path + "\"/r", Path, RunSwitch::Removal},
        {"\"" + Path + "\"     /remove", Path, RunSwitch::Removal},
        {"\"" + Path + "\" \\r", Path, RunSwitch::Removal},
        {"\"" + Path + "\" /R", Path, RunSwitch::None},
        {"\"" + Path + "\" r", Path, RunSwitch::None},
        {"\"" + Path + "\" /", Path, RunSwitch::None},
        {"\"" + Path + "\" \t/r", Path, RunSwitch::None}, // only spaces are skipped
        {"\"" + Path + "\" -r", Path, RunSwitch::None},
        {"\"" + Path + "\" x /r", Path, RunSwitch::None},
        // Without the opening quote the first character is lost and the switch is path.
        {Path + " /r", Path.substr(1) + " /r", RunSwitch::None},
        {"\"", "", RunSwitch::None},
        {"\"\" /r", "", RunSwitch::Removal},
        {"", "", RunSwitch::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        char selfPath[1024];
        memset(selfPath, 'x', sizeof selfPath);
        EXPECT_EQ(ReadCommandLine(c.Line.c_str(), selfPath), c.Switch);
        EXPECT_EQ(std::string(selfPath), c.SelfPath);
    }
}

TEST(CommandLine, PathStopsAt260Characters) {
    char selfPath[1024];
    const std::string longPath(300, 'p');
    // No quote within 260 characters: the path keeps 260 and there is no switch.
    EXPECT_EQ(ReadCommandLine(("\"" + longPath + "\" /r").c_str(), selfPath), RunSwitch::None);
    EXPECT_EQ(std::string(selfPath), longPath.substr(0, 260));

    // A closing quote at position 261 comes too late for a switch.
    const std::string full(260, 'q');
    EXPECT_EQ(ReadCommandLine(("\"" + full + "\" /r").c_str(), selfPath), RunSwitch::None);
    EXPECT_EQ(std::string(selfPath), full);

    // The switch must start within the first 260 positions.
    const std::string path(250, 'c');
    EXPECT_EQ(ReadCommandLine(("\"" + path + "\"" + std::string(8, ' ') + "/r").c_str(), selfPath),
              RunSwitch::Removal); // '/' at position 260
    EXPECT_EQ(ReadCommandLine(("\"" + path + "\"" + std::string(9, ' ') + "/r").c_str(), selfPath),
              RunSwitch::None); // '/' at position 261
    EXPECT_EQ(std::string(selfPath), path);
}

TEST(CommandLine, NullLineIsANormalStartWithNoPath) {
    char selfPath[1024] = "stale";
    EXPECT_EQ(ReadCommandLine(nullptr, selfPath), RunSwitch::None);
    EXPECT_EQ(std::string(selfPath), "");
}

} // namespace
