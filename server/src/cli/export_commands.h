// The commands that write what was collected, as CSV or lines, to --out FILE or standard output.
#pragma once
#include "cli/command_line.h"

namespace voxserver {

// Export looks this option up by the name "out", so a change of name has to be made in both
// places.
inline constexpr OptionDeclaration ExportOptions[] = {
    TextOption("out", "FILE", "write to FILE instead of standard output"),
};

// Lines for reading, with two spaces between fields and no quoting; votes export is the one for
// other programs.
inline constexpr char VotesListUsage[] =
    "  votes list                            one line per vote\n";
int VotesListCommand(const CommandLine& line);

inline constexpr char VotesExportUsage[] =
    "  votes export [--out FILE]             the votes as CSV\n";
int VotesExportCommand(const CommandLine& line);

// The name must stay the one InvitationsExportCommand asks for, since the flag alone decides
// between exporting and deleting.
inline constexpr OptionDeclaration InvitationsExportOptions[] = {
    FlagOption("hand-over", "then delete them: the server keeps only a hash of each address"),
};
inline constexpr char InvitationsExportUsage[] =
    "  invitations export [--out FILE] [--hand-over]   the friends invited, as CSV; handed\n"
    "                                        over, they are deleted and never invited again\n";
// The count of invitations handed over goes to standard error, so it does not mix with CSV on
// standard output.
int InvitationsExportCommand(const CommandLine& line);

inline constexpr char OutboxExportUsage[] =
    "  outbox export [--out FILE]            the forwarded messages, as CSV\n";
int OutboxExportCommand(const CommandLine& line);

inline constexpr char InstallationsExportUsage[] =
    "  installations export [--out FILE]     what each installation reported, as CSV\n";
int InstallationsExportCommand(const CommandLine& line);

inline constexpr char RecipientsListUsage[] =
    "  recipients list                       the campaign's recipients and the offices\n";
// Writes CSV with a header row, in which the campaign's own recipients leave the office columns
// empty.
int RecipientsListCommand(const CommandLine& line);

inline constexpr char WebformsExportUsage[] =
    "  webforms export [--out FILE]          messages for offices with a web form only\n";
int WebformsExportCommand(const CommandLine& line);

} // namespace voxserver
