/*
 * Runs the users commands from the shell, handing one listing or one change to the staff account
 * functions and turning the result into an exit status. The commands that change something check
 * the name first, then the role or password where one is needed, and open the database last, so a
 * mistyped command is refused before a password is asked for. The helpers print their own message
 * on failure and give back an empty or missing value, after which the caller only returns 1.
 * Changes pass LocalActor() along as their author, and Report puts the StaffChange that comes back
 * into words.
 */
#include "cli/users_commands.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli/command_support.h"
#include "storage/audit.h"
#include "storage/database.h"
#include "votes/staff_accounts.h"

namespace voxserver {
namespace {

// One line of standard input, without its line end; false at its end.
bool ReadLine(std::string& line) {
    line.clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
        // Keeps up to PasswordMax + 1 characters: the one extra lets an overlong password still be
        // seen as too long instead of being cut to a fitting one, and leaves room for the '\r'
        // after a password of exactly PasswordMax. The rest of the line is read and dropped, so
        // memory stays bounded and the next ReadLine starts on the next line.
        if (line.size() <= PasswordMax) {
            line.push_back(static_cast<char>(c));
        }
    }
    // Input with CRLF line ends would otherwise make the '\r' part of the password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // A last line without '\n' still counts, and so does an empty line that has one; false means
    // the input ended before any character was kept.
    return c != EOF || !line.empty();
}

// Asks on the terminal with its echo off; false when it cannot be read.
bool AskHidden(const char* prompt, std::string& answer) {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return false;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still shows the line end while ECHO is off, so what is printed next starts on a line
    // of its own.
    quiet.c_lflag |= ECHONL;
    // Echo off before the prompt, and nothing typed dropped: a password typed (or pasted) ahead,
    // as soon as the prompt shows or both lines at once, is read as it was typed.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) {
        return false;
    }
    // The prompt goes to standard error, which keeps standard output for the command's result.
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    bool read = ReadLine(answer);
    // The saved settings are put back whether or not a line was read; otherwise the shell would be
    // left without echo.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return read;
}

// The new password of name: twice on a terminal, else the first line of standard input.
bool ReadNewPassword(const std::string& name, std::string& password) {
    std::string why;
    if (!isatty(STDIN_FILENO)) {
        if (!ReadLine(password)) {
            Fail("no password on standard input");
            return false;
        }
    } else {
        std::string again;
        std::string prompt = "Password for " + name + ": ";
        // The || stops at the first failure, so the second prompt does not appear when the first
        // password could not be read.
        if (!AskHidden(prompt.c_str(), password) || !AskHidden("The same again: ", again)) {
            Fail("cannot read the password from the terminal");
            return false;
        }
        if (again != password) {
            Fail("the two passwords differ; nothing was changed");
            return false;
        }
    }
    // Typed and piped passwords meet here, so both are held to the same rules, and an empty line
    // is judged here too, since ReadLine lets it through.
    if (!IsAcceptablePassword(password, why)) {
        Fail(why + "; nothing was changed");
        return false;
    }
    return true;
}

// The one operand, a user name; empty (and a message) when it is not one.
std::string NameOperand(const CommandLine& line, const char* usage) {
    std::string why;
    if (line.operands.size() != 1) {
        Fail(std::string("takes one user name: ") + usage);
        return "";
    }
    if (!IsStaffName(line.operands[0], why)) {
        Fail(why + ": " + line.operands[0]);
        return "";
    }
    return line.operands[0];
}

// Prints the reason and returns no value when the role is unusable; Has tells a missing --role
// from a misspelt one, so that the message fits.
std::optional<StaffRole> RoleOption(const CommandLine& line) {
    std::optional<StaffRole> role = ParseRole(line.Text("role"));
    if (!role) {
        Fail(line.Has("role")
                 ? "--role is admin, editor or viewer, not \"" + line.Text("role") + "\""
                 : "--role admin|editor|viewer is needed");
    }
    return role;
}

// The exit status of a change, and what it says.
int Report(StaffChange change, const std::string& name, const std::string& done,
           const std::string& error) {
    // Failed leaves the switch for the general message, the only one that uses error; the other
    // refusals are explained by name alone.
    switch (change) {
    case StaffChange::Done:
        std::cout << done << "\n";
        return 0;
    case StaffChange::Exists:
        return Fail("there is a user " + name + " already");
    case StaffChange::Missing:
        return Fail("there is no user " + name);
    case StaffChange::LastAdmin:
        return Fail(name + " is the last admin; add another admin first");
    case StaffChange::Failed:
        break;
    }
    return Fail("nothing was changed: " + error);
}

} // namespace

int UsersAddCommand(const CommandLine& line) {
    std::string name = NameOperand(line, "users add NAME --role admin|editor|viewer");
    // After a bad name the role is not looked at, so a single message is printed; the missing role
    // then ends the command below, before the password prompt.
    std::optional<StaffRole> role = name.empty() ? std::nullopt : RoleOption(line);
    std::string password;
    if (!role || !ReadNewPassword(name, password)) {
        return 1;
    }
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    // error is filled by the call on the next line and read by Report, so the change has to be
    // finished before Report is called.
    std::string error;
    StaffChange change = AddStaffUser(*db, {name, *role, ""}, password, LocalActor(), error);
    return Report(change, name, "added " + name + " as " + RoleName(*role), error);
}

int UsersListCommand(const CommandLine& line) {
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    auto users = ListStaffUsers(*db);
    if (!users) {
        return Fail("cannot read the users: " + db->LastError());
    }
    // Having no users is not an error: the hint is printed, the loop below has nothing to do and
    // the status is 0.
    if (users->empty()) {
        std::cout << "no user; add the first admin with: voxserver users add NAME --role admin\n";
    }
    for (const StaffUser& user : *users) {
        char text[160];
        std::snprintf(text, sizeof text, "%-24s %-7s added %s\n", user.name.c_str(),
                      RoleName(user.role), user.createdAt.c_str());
        std::cout << text;
    }
    return 0;
}

int UsersRemoveCommand(const CommandLine& line) {
    std::string name = NameOperand(line, "users remove NAME");
    if (name.empty()) {
        return 1;
    }
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    std::string error;
    StaffChange change = RemoveStaffUser(*db, name, LocalActor(), error);
    return Report(change, name, "removed " + name + "; their sessions are ended", error);
}

int UsersResetPasswordCommand(const CommandLine& line) {
    std::string name = NameOperand(line, "users reset-password NAME");
    std::string password;
    // An empty name stops the || before ReadNewPassword, so no password is asked for a user who
    // cannot be named.
    if (name.empty() || !ReadNewPassword(name, password)) {
        return 1;
    }
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    std::string error;
    StaffChange change = ResetStaffPassword(*db, name, password, LocalActor(), error);
    return Report(change, name, "new password for " + name + "; their sessions are ended", error);
}

int UsersRoleCommand(const CommandLine& line) {
    std::string name = NameOperand(line, "users role NAME --role admin|editor|viewer");
    // As in UsersAddCommand, a missing role stands for either mistake, a bad name or a bad --role,
    // each already reported.
    std::optional<StaffRole> role = name.empty() ? std::nullopt : RoleOption(line);
    if (!role) {
        return 1;
    }
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    std::string error;
    StaffChange change = SetStaffRole(*db, name, *role, LocalActor(), error);
    return Report(change, name, name + " is now " + RoleName(*role), error);
}

} // namespace voxserver
