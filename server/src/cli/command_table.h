// The commands of voxserver: one table, read by the dispatch, the usage text and the tests.
#pragma once
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.h"

namespace voxserver {

// Whether a command takes operands (files, names, codes) besides its options. One that takes
// none refuses any, so that a stray word ("init campaign.db") is never passed over.
enum class Operands { None, Some };

struct Command {
    const char* name;
    const char* sub; // nullptr: no subcommand
    int (*run)(const CommandLine&);
    const char* usage; // its lines of the usage text
    OptionGroups options;
    Operands operands = Operands::None;
};

std::span<const Command> Commands();

// Which commands a usage text shows: all (name empty), those of name, or name's subcommand sub.
struct UsageOf {
    std::string_view name;
    std::string_view sub;
    bool Shows(const Command& command) const;
};

// What the help adds after an option's text: " (0 to 65535; default 0)", or "".
std::string OptionNotes(const OptionDeclaration& declared);
// The usage of the commands shown; with their options listed when options is set.
void PrintUsage(std::ostream& out, UsageOf shown = {}, bool options = false);

} // namespace voxserver
