/*
 * Runs the commands that write stored data out. They differ in the writer function they give to
 * Export, which opens the database, chooses FILE or standard output, calls the writer and turns
 * its bool into the exit status. A new export needs a writer of the same signature and a one-line
 * command.
 */
#include "cli/export_commands.h"

#include <fstream>
#include <iostream>

#include "base/private_file.h"
#include "cli/command_support.h"
#include "cli/directory_commands.h"
#include "storage/database.h"
#include "storage/audit.h"
#include "votes/exports.h"
#include "votes/invitation_handover.h"

namespace voxserver {
namespace {

// Writes to --out FILE, or to standard output.
int Export(const CommandLine& line, bool (*write)(Database&, std::ostream&)) {
    // The database comes first, so one that does not open leaves an existing FILE as it was.
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    if (line.Has("out")) {
        std::string path = line.Text("out");
        std::string error;
        // The file has to exist with its private mode before data goes in: the stream below opens
        // it again, and opening an existing file does not change its mode.
        if (FILE* made = OpenPrivateFile(path, false, error)) {
            std::fclose(made); // made with the server's own mode; written below
        }
        // Opening this way empties the file, so an export replaces an earlier one instead of
        // adding to it.
        std::ofstream out(path, std::ios::binary);
        if (!out || !write(*db, out)) {
            return Fail("cannot write " + path);
        }
        return 0;
    }
    return write(*db, std::cout) ? 0 : Fail("export failed");
}

bool ListVotes(Database& db, std::ostream& out) {
    // Counting in a subquery keeps a vote without recipients in the list, with 0; an inner join
    // would drop it.
    Statement rows(db, "SELECT id, received_at, question_code, vote, email, state, "
                       "(SELECT COUNT(*) FROM vote_recipients r WHERE r.vote_id = v.id) "
                       "FROM votes v ORDER BY id");
    while (rows.Step()) {
        out << rows.Int(0) << "  " << rows.Text(1) << "  " << rows.Text(2) << "  " << rows.Text(3)
            << "  " << rows.Text(4) << "  " << rows.Text(5) << "  "
            << Count(rows.Int(6), "recipient") << "\n";
    }
    return !rows.Failed();
}

// The invitations written, then deleted; what was done on stderr (the CSV may be on stdout).
bool HandOver(Database& db, std::ostream& out) {
    int64_t handedOver = 0;
    std::string error;
    // The reason is printed here because the writer's bool cannot carry it; Export then adds its
    // own general message.
    if (!HandOverInvitations(db, out, ShellUser(), handedOver, error)) {
        std::cerr << "voxserver: " << error << "\n";
        return false;
    }
    std::cerr << "voxserver: " << Count(handedOver, "invitation")
              << " handed over; the server keeps no address of them\n";
    return true;
}

} // namespace

int VotesListCommand(const CommandLine& line) {
    return Export(line, ListVotes);
}

int VotesExportCommand(const CommandLine& line) {
    return Export(line, ExportVotes);
}

int InvitationsExportCommand(const CommandLine& line) {
    // The flag swaps the writer: HandOver deletes what it wrote, while the other choice is a plain
    // export.
    return Export(line, line.Has("hand-over") ? HandOver : ExportInvitations);
}

int OutboxExportCommand(const CommandLine& line) {
    return Export(line, ExportOutbox);
}

int InstallationsExportCommand(const CommandLine& line) {
    return Export(line, ExportInstallations);
}

int RecipientsListCommand(const CommandLine& line) {
    return Export(line, ListRecipients);
}

int WebformsExportCommand(const CommandLine& line) {
    return Export(line, ExportWebFormMessages);
}

} // namespace voxserver
