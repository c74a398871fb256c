/*
 * Holds the table that ties each command's words to the function that runs it, its usage text, its
 * options and whether it takes operands. Commands hands the table out, and the help is built from
 * the same rows, so a command added to the table appears in both. PrintUsage filters the rows with
 * UsageOf::Shows and prints their usage texts. When options are wanted it goes on to
 * PrintOptionsOf, which gathers the distinct declarations and has PrintOption lay out each one,
 * with OptionNotes supplying the range, default and repetition.
 */
#include "cli/command_table.h"

#include <algorithm>
#include <vector>

#include "cli/backup_commands.h"
#include "cli/campaign_commands.h"
#include "cli/command_support.h"
#include "cli/database_commands.h"
#include "cli/directory_commands.h"
#include "cli/export_commands.h"
#include "cli/mail_commands.h"
#include "cli/release_commands.h"
#include "cli/serve_command.h"
#include "cli/tally_command.h"
#include "cli/users_commands.h"
#include "cli/voters_commands.h"

namespace voxserver {
namespace {

constexpr char UsageHead[] =
    "usage: voxserver COMMAND [--db PATH|postgresql://...] ...   (default ./voxserver.db)\n"
    "       voxserver COMMAND --help            that command alone\n";

// Short names for the two option groups that many rows share. They are views of the same arrays,
// so an option keeps one address in every row, which PrintOptionsOf relies on.
constexpr std::span<const OptionDeclaration> Db = DatabaseOptions;
constexpr std::span<const OptionDeclaration> Out = ExportOptions;

// Row order is the order of the usage text. A row may name up to three option groups; those left
// out are empty spans and add nothing. Operands are refused unless a row ends in Operands::Some,
// so a new command that takes files or names must say so.
constexpr Command CommandTable[] = {
    {"init", nullptr, InitCommand, InitUsage, {Db}},
    {"serve", nullptr, ServeCommand, ServeUsage, {Db, ServeOptions, RelayOptions}},
    {"publish", nullptr, PublishCommand, PublishUsage, {Db, PublishOptions}, Operands::Some},
    {"recipient",
     nullptr,
     RecipientCommand,
     RecipientUsage,
     {Db, RecipientOptions},
     Operands::Some},
    {"list", nullptr, ListCommand, ListUsage, {Db}},
    {"reorder", nullptr, ReorderCommand, ReorderUsage, {Db}, Operands::Some},
    {"withdraw", nullptr, WithdrawCommand, WithdrawUsage, {Db}, Operands::Some},
    {"publish-version",
     nullptr,
     PublishVersionCommand,
     PublishVersionUsage,
     {Db, PublishVersionOptions},
     Operands::Some},
    {"releases", "list", ListReleasesCommand, ListReleasesUsage, {Db}},
    {"releases", "withdraw", WithdrawReleaseCommand, WithdrawReleaseUsage, {Db}, Operands::Some},
    {"votes", "list", VotesListCommand, VotesListUsage, {Db, Out}},
    {"votes", "export", VotesExportCommand, VotesExportUsage, {Db, Out}},
    {"invitations",
     "export",
     InvitationsExportCommand,
     InvitationsExportUsage,
     {Db, Out, InvitationsExportOptions}},
    {"outbox", "export", OutboxExportCommand, OutboxExportUsage, {Db, Out}},
    {"outbox", "deliver", DeliverCommand, DeliverUsage, {Db, DeliverOptions, RelayOptions}},
    {"outbox", "bounces", BouncesCommand, BouncesUsage, {Db, BounceOptions}},
    {"outbox", "report", ReportCommand, ReportUsage, {Db}},
    {"installations", "export", InstallationsExportCommand, InstallationsExportUsage, {Db, Out}},
    {"tallies", nullptr, TalliesCommand, TalliesUsage, {Db, TalliesOptions}},
    {"recipients",
     "import",
     RecipientsImportCommand,
     RecipientsImportUsage,
     {Db, ImportOptions},
     Operands::Some},
    {"recipients", "list", RecipientsListCommand, RecipientsListUsage, {Db, Out}},
    {"districts",
     "import",
     DistrictsImportCommand,
     DistrictsImportUsage,
     {Db, ImportOptions},
     Operands::Some},
    {"districts",
     "lookup",
     DistrictsLookupCommand,
     DistrictsLookupUsage,
     {Db, DistrictsLookupOptions},
     Operands::Some},
    {"webforms", "export", WebformsExportCommand, WebformsExportUsage, {Db, Out}},
    {"migrate-to", nullptr, MigrateToCommand, MigrateToUsage, {Db}, Operands::Some},
    {"backup", nullptr, BackupCommand, BackupUsage, {Db, BackupOptions}},
    {"restore", nullptr, RestoreCommand, RestoreUsage, {Db, RestoreOptions}},
    {"voters", "show", VotersShowCommand, VotersShowUsage, {Db, VotersShowOptions}, Operands::Some},
    {"voters", "forget", VotersForgetCommand, VotersForgetUsage, {Db}, Operands::Some},
    {"voters",
     "forget-friend",
     VotersForgetFriendCommand,
     VotersForgetFriendUsage,
     {Db},
     Operands::Some},
    {"users", "add", UsersAddCommand, UsersAddUsage, {Db, UsersRoleOptions}, Operands::Some},
    {"users", "list", UsersListCommand, UsersListUsage, {Db}},
    {"users", "remove", UsersRemoveCommand, UsersRemoveUsage, {Db}, Operands::Some},
    {"users",
     "reset-password",
     UsersResetPasswordCommand,
     UsersResetPasswordUsage,
     {Db},
     Operands::Some},
    {"users", "role", UsersRoleCommand, UsersRoleUsage, {Db, UsersRoleOptions}, Operands::Some},
};

// "  --port N               the port to listen on (0 to 65535; default 0)"
void PrintOption(std::ostream& out, const OptionDeclaration& declared) {
    // The help text starts at column 28, or two blanks after a longer head. "    --port N" is 12
    // characters and is padded to 28, while "    --recipient CAPTION~CODE~0|1" is 32 and grows to
    // 34, so the two never run together.
    std::string head = std::string("    --") + declared.name;
    if (declared.kind != OptionKind::Flag) {
        head += std::string(" ") + declared.value;
    }
    head.resize(std::max<size_t>(head.size() + 2, 28), ' ');
    out << head << declared.help << OptionNotes(declared) << "\n";
}

// Lists the options of all the commands shown, each once, in the order the table first mentions
// them. For "outbox" that gives one --db, although all four of its commands declare it.
void PrintOptionsOf(std::ostream& out, UsageOf shown) {
    std::vector<const OptionDeclaration*> listed;
    for (const Command& command : CommandTable) {
        for (std::span<const OptionDeclaration> group : command.options) {
            for (const OptionDeclaration& declared : group) {
                // Duplicates are found by address and not by name, so two commands that declare
                // different options under one name have both listed, each with its own help.
                if (shown.Shows(command) &&
                    std::find(listed.begin(), listed.end(), &declared) == listed.end()) {
                    listed.push_back(&declared);
                }
            }
        }
    }
    out << "  options:\n";
    for (const OptionDeclaration* declared : listed) {
        PrintOption(out, *declared);
    }
}

} // namespace

// Notes are gathered first and joined afterwards, because any of them may be absent and the
// brackets must appear only when there is at least one.
std::string OptionNotes(const OptionDeclaration& declared) {
    std::vector<std::string> notes;
    // Only numbers have a meaningful range; for other kinds both ends are just 0.
    if (declared.kind == OptionKind::Number) {
        notes.push_back(std::to_string(declared.least) + " to " + std::to_string(declared.most));
    }
    if (declared.fallback) {
        notes.push_back(std::string("default ") + declared.fallback);
    }
    if (declared.repeats) {
        notes.push_back("repeated");
    }
    std::string text;
    for (size_t i = 0; i < notes.size(); ++i) {
        // The first note opens the bracket, later ones follow a semicolon, and the last closes it.
        // A single note does both: the publish option kind gives " (default action)" and recipient
        // gives " (repeated)".
        text += (i == 0 ? " (" : "; ") + notes[i] + (i + 1 == notes.size() ? ")" : "");
    }
    return text;
}

// The span views a constant table that lives as long as the program, so it may be kept.
std::span<const Command> Commands() {
    return CommandTable;
}

bool UsageOf::Shows(const Command& command) const {
    return name.empty() || (name == command.name && (sub.empty() || sub == command.sub));
}

// With the default arguments this prints the usage of every command and no option lists.
void PrintUsage(std::ostream& out, UsageOf shown, bool options) {
    out << UsageHead;
    for (const Command& command : CommandTable) {
        if (shown.Shows(command)) {
            // Nothing is added between texts, so each usage text must end its own last line.
            out << command.usage;
        }
    }
    // Options are listed only once a command is named; the full usage leaves them out even when
    // options is set.
    if (options && !shown.name.empty()) {
        PrintOptionsOf(out, shown);
    }
}

} // namespace voxserver
