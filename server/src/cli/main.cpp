// voxserver: the organisation's campaign server and its administration commands.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/config_file.h"

using namespace voxserver;

namespace {

bool AsksForHelp(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (word == "--") {
            return false;
        }
        if (word == "--help" || word == "-h") {
            return true;
        }
    }
    return false;
}

// What --help shows: the command named, or its subcommand named; every command when the words
// name none.
UsageOf HelpAbout(const std::vector<std::string>& words) {
    UsageOf shown;
    for (const Command& command : Commands()) {
        if (!words.empty() && words[0] == command.name) {
            shown.name = command.name;
            if (command.sub && words.size() >= 2 && words[1] == command.sub) {
                shown.sub = command.sub;
            }
        }
    }
    return shown;
}

// The command the first words name, or nullptr; skip is how many words name it.
const Command* FindCommand(const std::vector<std::string>& words, size_t& skip) {
    for (const Command& command : Commands()) {
        if (words[0] != command.name) {
            continue;
        }
        if (!command.sub) {
            skip = 1;
            return &command;
        }
        if (words.size() >= 2 && words[1] == command.sub) {
            skip = 2;
            return &command;
        }
    }
    return nullptr;
}

// A command line the command cannot take: why, then the command's usage; exit status 2.
int Refuse(const Command& command, const std::string& why) {
    std::cerr << "voxserver: " << why << "\n";
    PrintUsage(std::cerr, {command.name, command.sub ? command.sub : ""});
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (AsksForHelp(words)) {
        UsageOf shown = HelpAbout(words);
        PrintUsage(std::cout, shown, !shown.name.empty());
        return 0;
    }
    if (words.empty()) {
        PrintUsage(std::cerr);
        return 2;
    }
    size_t skip = 0;
    const Command* command = FindCommand(words, skip);
    if (!command) {
        std::cerr << "voxserver: no command \"" << words[0]
                  << (words.size() > 1 ? " " + words[1] : "") << "\"\n";
        PrintUsage(std::cerr);
        return 2;
    }
    CommandLine line;
    std::string error;
    std::vector<std::string> rest(words.begin() + static_cast<long>(skip), words.end());
    if (!AddConfigFile(command->options, rest, error) ||
        !ParseCommandLine(rest, command->options, line, error)) {
        return Refuse(*command, error);
    }
    if (command->operands == Operands::None && !line.operands.empty()) {
        return Refuse(*command, "unexpected operand \"" + line.operands[0] + "\"");
    }
    return command->run(line);
}
