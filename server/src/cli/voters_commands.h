// The commands on one voter's data: show it (text or JSON), forget the voter, forget a friend's
// address. Each returns the command's exit status.
#pragma once
#include <ostream>
#include <string>

#include "cli/command_line.h"

namespace voxserver {

class Database;

inline constexpr OptionDeclaration VotersShowOptions[] = {
    TextOption("format", "text|json", "text for reading, json for the person to take", "text"),
};

inline constexpr char VotersShowUsage[] =
    "  voters show EMAIL [--format text|json]   everything stored about a voter's address\n";
int VotersShowCommand(const CommandLine& line);

inline constexpr char VotersForgetUsage[] =
    "  voters forget EMAIL                   erase a voter's personal data; their answers stay\n"
    "                                        in the tallies\n";
int VotersForgetCommand(const CommandLine& line);

inline constexpr char VotersForgetFriendUsage[] =
    "  voters forget-friend EMAIL            delete a friend's invitations; never invite the\n"
    "                                        address again\n";
int VotersForgetFriendCommand(const CommandLine& line);

enum class VoterRequest { Show, Forget, ForgetFriend };

// format: "text" or "json" (Show only).
int RunVoterRequest(Database& db, VoterRequest request, const std::string& email,
                    const std::string& format, std::ostream& out, std::ostream& err);

} // namespace voxserver
