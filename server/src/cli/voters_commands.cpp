/*
 * Shows or erases what is stored about one e-mail address. The three commands go through RunOnOne,
 * which checks the operand and opens the database, to RunVoterRequest, which brings the address
 * into its stored form, does the request and prints the outcome. RunVoterRequest takes its
 * database and streams as arguments, so it can also be called without a command line. Errors go to
 * the error stream with status 1.
 */
#include "cli/voters_commands.h"

#include <iostream>

#include "base/text_checks.h"
#include "cli/command_support.h"
#include "storage/database.h"

#include "storage/audit.h"
#include "votes/friend_hashes.h"
#include "votes/voter_data.h"
#include "votes/voter_erasure.h"
#include "votes/voter_report.h"

namespace voxserver {
namespace {

std::string Counted(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void PrintForgotten(const std::string& address, VoterRequest request, const ForgetOutcome& done,
                    std::ostream& out) {
    const ErasureCounts& c = done.erased;
    out << "forgot " << address << ":\n";
    // Forgetting a friend touches only invitations to the address, so these counts are printed for
    // Forget alone; the invitation line below belongs to both requests.
    if (request == VoterRequest::Forget) {
        out << "  " << Counted(c.votes, "vote", "votes")
            << ": contact details and comments erased; question, answer, time, state and ZIP "
               "code kept (the tallies are unchanged)\n"
            << "  " << Counted(c.dropped, "waiting message", "waiting messages")
            << " dropped (never sent)\n"
            << "  " << Counted(c.sentErased, "sent or failed message", "sent or failed messages")
            << ": text and Reply-To erased\n"
            << "  " << Counted(c.webForms, "web form message", "web form messages") << " deleted\n"
            << "  " << Counted(c.invitationsMade, "friend's address", "friends' addresses")
            << " the votes gave deleted\n";
    }
    out << "  " << Counted(c.invitationsToThem, "invitation", "invitations")
        << " of this address deleted; it is never invited again\n";
    // The erasure itself is done at this point; the note only says that old bytes may remain in
    // the database file for a while.
    if (!done.fileScrubbed) {
        out << "  (another connection was reading: the erased bytes leave the database file at "
               "its next checkpoint)\n";
    }
}

} // namespace

int RunVoterRequest(Database& db, VoterRequest request, const std::string& email,
                    const std::string& format, std::ostream& out, std::ostream& err) {
    // The address is brought into its stored form before it is checked and looked up, so that the
    // lookup compares like with like; the error message repeats what was typed.
    std::string address = StoredAddress(email);
    if (!IsEmailAddress(address)) {
        err << "voxserver: \"" << email << "\" is not an e-mail address\n";
        return 1;
    }
    std::string error;
    if (request == VoterRequest::Show) {
        // An unknown format is refused before any data is loaded, so nothing is printed in a form
        // the caller did not ask for.
        if (format != "text" && format != "json") {
            err << "voxserver: --format is text or json\n";
            return 1;
        }
        VoterData data;
        if (!LoadVoterData(db, address, data, error)) {
            err << "voxserver: " << error << "\n";
            return 1;
        }
        if (format == "json") {
            out << VoterDataJson(data);
        } else {
            PrintVoterData(data, out);
        }
        // A failed write, such as a full disk behind a redirection, gives status 1, so an
        // incomplete copy does not pass for a whole one.
        return out.good() ? 0 : 1;
    }
    ForgetOutcome done;
    // Everything other than Show and Forget ends in ForgetFriend, so a new VoterRequest value
    // needs its own case here. Both calls record the shell user as the one who asked.
    bool forgot = request == VoterRequest::Forget
                      ? ForgetVoter(db, address, ShellUser(), done, error)
                      : ForgetFriend(db, address, ShellUser(), done, error);
    if (!forgot) {
        err << "voxserver: nothing was changed: " << error << "\n";
        return 1;
    }
    PrintForgotten(address, request, done, out);
    return 0;
}

namespace {

int RunOnOne(const CommandLine& line, VoterRequest request, const char* command) {
    if (line.operands.size() != 1) {
        return Fail(std::string(command) + " takes one e-mail address");
    }
    auto db = OpenDatabase(line);
    // Only Show reads --format, because VotersShowOptions alone declares it; the other two pass
    // "text", which RunVoterRequest does not look at for them. Without a database the result is 1.
    return db ? RunVoterRequest(*db, request, line.operands[0],
                                request == VoterRequest::Show ? line.Text("format") : "text",
                                std::cout, std::cerr)
              : 1;
}

} // namespace

int VotersShowCommand(const CommandLine& line) {
    return RunOnOne(line, VoterRequest::Show, "voters show");
}

int VotersForgetCommand(const CommandLine& line) {
    return RunOnOne(line, VoterRequest::Forget, "voters forget");
}

int VotersForgetFriendCommand(const CommandLine& line) {
    return RunOnOne(line, VoterRequest::ForgetFriend, "voters forget-friend");
}

} // namespace voxserver
