#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/command_table.h"

namespace voxserver {
namespace {

constexpr OptionDeclaration Declared[] = {
    TextOption("db", "PATH", "the database", "voxserver.db"),
    NumberOption("port", 0, 65535, "the port", "0"),
    NumberOption("per-address", 0, 999999, "connections"),
    TextListOption("recipient", "R", "a recipient"),
    FlagOption("dry-run", "change nothing"),
};
constexpr OptionGroups Groups = {Declared};

struct Case {
    std::vector<std::string> words;
    const char* error; // nullptr: accepted
};

const Case Refused[] = {
    {{"--dbb", "a.db"}, "unknown option --dbb"},
    {{"--dbb=a.db"}, "unknown option --dbb"},
    {{"--po", "80"}, "unknown option --po"}, // an abbreviation is not the option
    {{"--per", "1"}, "unknown option --per"},
    {{"-p", "80"}, "unknown option -p"},
    {{"--db"}, "--db needs a value"},
    {{"x", "--port"}, "--port needs a value"},
    {{"--port", "abc"}, "--port takes a number from 0 to 65535, not \"abc\""},
    {{"--port", "65536"}, "--port takes a number from 0 to 65535, not \"65536\""},
    {{"--port", "-1"}, "--port takes a number from 0 to 65535, not \"-1\""},
    {{"--port", "+80"}, "--port takes a number from 0 to 65535, not \"+80\""},
    {{"--port", " 80"}, "--port takes a number from 0 to 65535, not \" 80\""},
    {{"--port", "80 "}, "--port takes a number from 0 to 65535, not \"80 \""},
    {{"--port", "0x50"}, "--port takes a number from 0 to 65535, not \"0x50\""},
    {{"--port="}, "--port takes a number from 0 to 65535, not \"\""},
    {{"--port", "99999999999999999999"},
     "--port takes a number from 0 to 65535, not \"99999999999999999999\""},
    {{"--port", "1", "--port", "2"}, "--port is given twice"},
    {{"--db", "a", "--db=b"}, "--db is given twice"},
    {{"--dry-run=yes"}, "--dry-run takes no value"},
};

TEST(CommandLine, RefusesWhatItDoesNotKnow) {
    for (const Case& c : Refused) {
        CommandLine line;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.words, Groups, line, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLine, ReadsOptionsAndOperandsInAnyOrder) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"one", "--port", "65535", "two", "--recipient=a", "--dry-run",
                                  "--recipient", "b", "--", "--db", "-"},
                                 Groups, line, error))
        << error;
    EXPECT_EQ(line.operands, (std::vector<std::string>{"one", "two", "--db", "-"}));
    EXPECT_EQ(line.Number("port"), 65535);
    EXPECT_TRUE(line.Has("dry-run"));
    EXPECT_EQ(line.All("recipient"), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(line.Has("db"));
    EXPECT_EQ(line.Text("db"), "voxserver.db");
}

TEST(CommandLine, GivesDefaultsAndTheEndsOfRanges) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--per-address=0", "--db", "--odd name"}, Groups, line, error));
    EXPECT_EQ(line.Number("port"), 0);
    EXPECT_FALSE(line.Has("port"));
    EXPECT_TRUE(line.Has("per-address"));
    EXPECT_EQ(line.Number("per-address"), 0);
    EXPECT_EQ(line.Text("db"), "--odd name"); // a value may look like an option
    EXPECT_FALSE(line.Has("dry-run"));
    ASSERT_TRUE(ParseCommandLine({"--per-address", "999999", "--port=00080"}, Groups, line, error));
    EXPECT_EQ(line.Number("per-address"), 999999);
    EXPECT_EQ(line.Number("port"), 80);
    EXPECT_TRUE(line.operands.empty());
}

// What each command declares: the names once per command, every default within its range.
TEST(CommandTable, DeclaresEachOptionOnceWithDefaultsInRange) {
    std::set<std::string> commands;
    for (const Command& command : Commands()) {
        std::string name =
            std::string(command.name) + (command.sub ? " " : "") + (command.sub ? command.sub : "");
        EXPECT_TRUE(commands.insert(name).second) << name << " is in the table twice";
        std::set<std::string> names;
        for (std::span<const OptionDeclaration> group : command.options) {
            for (const OptionDeclaration& declared : group) {
                EXPECT_TRUE(names.insert(declared.name).second) << name << ": --" << declared.name;
                EXPECT_STRNE(declared.name, "help") << name;
                EXPECT_FALSE(std::string(declared.help).empty()) << name << ": --" << declared.name;
                int64_t number = 0;
                if (declared.kind == OptionKind::Number && declared.fallback) {
                    EXPECT_TRUE(
                        ParseNumberIn(declared.fallback, declared.least, declared.most, number))
                        << name << ": --" << declared.name << " " << declared.fallback;
                }
            }
        }
        EXPECT_TRUE(names.count("db")) << name << " takes no --db";
    }
    EXPECT_GE(commands.size(), 23u);
}

} // namespace
} // namespace voxserver
