// The staff's accounts for the web administration: add, list, remove, reset a password, change
// a role. A password is read from the terminal without echo, or from standard input when that is
// not a terminal, never from the command line. Each change is in the audit trail as the shell
// user's.
#pragma once
#include "cli/command_line.h"

namespace voxserver {

inline constexpr OptionDeclaration UsersRoleOptions[] = {
    TextOption("role", "admin|editor|viewer",
               "what the user may do: viewer reads, editor also writes the campaign, admin "
               "also manages releases and users"),
};

inline constexpr char UsersAddUsage[] =
    "  users add NAME --role admin|editor|viewer\n"
    "                                        add a user of the web administration; the password\n"
    "                                        is read from the terminal or standard input\n";
int UsersAddCommand(const CommandLine& line);

inline constexpr char UsersListUsage[] =
    "  users list                            the users of the web administration and their roles\n";
int UsersListCommand(const CommandLine& line);

inline constexpr char UsersRemoveUsage[] =
    "  users remove NAME                     remove a user and end their sessions\n";
int UsersRemoveCommand(const CommandLine& line);

inline constexpr char UsersResetPasswordUsage[] =
    "  users reset-password NAME             give a user a new password (read as for add); ends\n"
    "                                        their sessions\n";
int UsersResetPasswordCommand(const CommandLine& line);

inline constexpr char UsersRoleUsage[] =
    "  users role NAME --role admin|editor|viewer\n"
    "                                        change what a user may do\n";
int UsersRoleCommand(const CommandLine& line);

} // namespace voxserver
