// The commands that edit the campaign: publish, recipient, list, reorder and withdraw.
#pragma once
#include "cli/command_line.h"

namespace voxserver {

// A forward declaration is enough here, since only a reference to Database appears below, and it
// spares includers the storage headers.
class Database;

// The two forms share one command, so its table row must accept operands for FILE and options for
// a single item. PrintUsage writes usage texts back to back, which is why the last line ends in a
// newline.
inline constexpr char PublishUsage[] =
    "  publish FILE                          publish a campaign file's items, in its order,\n"
    "                                        ahead of the others\n"
    "  publish --kind action|message|weblink|forwardlink --name NAME --title TEXT\n"
    "        [--text TEXT] [--link URL] [--subject TEXT] [--recipient CAPTION~CODE~0|1]...\n"
    "        [--confirm]                      its votes forwarded once confirmed by e-mail\n";
// Only recipient may be repeated; a second --title, say, is refused by the parser. Leaving out
// --kind reads as "action" through Text, while Has("kind") stays false.
inline constexpr OptionDeclaration PublishOptions[] = {
    TextOption("kind", "KIND", "action, message, weblink or forwardlink", "action"),
    TextOption("name", "NAME", "the item's name"),
    TextOption("title", "TEXT", "the item's title"),
    TextOption("text", "TEXT", "the item's text"),
    TextOption("link", "URL", "the item's link"),
    TextOption("subject", "TEXT", "the subject of the item's message"),
    TextListOption("recipient", "CAPTION~CODE~0|1", "a recipient of the item, once for each"),
    FlagOption("confirm", "an action whose votes are forwarded once confirmed by e-mail"),
};
int PublishCommand(const CommandLine& line);

inline constexpr char RecipientUsage[] =
    "  recipient CODE --name NAME --address EMAIL   add or change a recipient's address\n";
// CODE is missing from this table because it is an operand, found in the command line's operands
// and not by name.
inline constexpr OptionDeclaration RecipientOptions[] = {
    TextOption("name", "NAME", "the recipient's name"),
    TextOption("address", "EMAIL", "the recipient's e-mail address"),
};
int RecipientCommand(const CommandLine& line);

inline constexpr char ListUsage[] =
    "  list                                  the items, published ones in campaign order, and\n"
    "                                        which of them the feed carries\n";
// The command's table row accepts no operands, unlike those of reorder and withdraw, which take
// item names.
int ListCommand(const CommandLine& line);

inline constexpr char ReorderUsage[] =
    "  reorder NAME...                       put these published items first, in this order\n";
int ReorderCommand(const CommandLine& line);

inline constexpr char WithdrawUsage[] =
    "  withdraw NAME...                      take items out of the campaign\n";
int WithdrawCommand(const CommandLine& line);

// What the feed carries of the published items, and why it leaves out the others.
void PrintFeedWarnings(Database& db);

} // namespace voxserver
