/*
 * Runs the commands that publish, reorder, withdraw and list campaign items and set recipients.
 * The commands that change something check their arguments before opening the database, then pass
 * the change to the campaign store together with the local actor for the audit trail. Those that
 * deal with items end in PrintFeedWarnings, which loads the campaign afresh and so reports the
 * feed as the change left it.
 */
#include "cli/campaign_commands.h"

#include <iostream>

#include "campaign/campaign_store.h"
#include "campaign/feed_builder.h"
#include "campaign/recipient_match.h"
#include "cli/command_support.h"
#include "storage/audit.h"
#include "storage/database.h"

namespace voxserver {
namespace {

// The one item that --name and the other options describe.
bool ItemFromOptions(const CommandLine& line, CampaignItem& item, std::string& error) {
    // Only the kind and the recipients are parsed here; the other fields are copied as given.
    if (!ParseKind(line.Text("kind"), item.kind)) {
        error = "--kind is action, message, weblink or forwardlink";
        return false;
    }
    item.name = line.Text("name");
    item.title = line.Text("title");
    item.text = line.Text("text");
    item.link = line.Text("link");
    item.subject = line.Text("subject");
    item.confirm = line.Has("confirm");
    // The option may be repeated, and the recipients keep the order given. A bad entry stops the
    // loop with the item partly filled, so the caller must drop it on false.
    for (const std::string& entry : line.All("recipient")) {
        RecipientEntry recipient;
        if (!ParseRecipientEntry(entry, recipient, error)) {
            return false;
        }
        item.recipients.push_back(recipient);
    }
    return true;
}

// Reordering and withdrawing differ only in the store function called; all names go to it in a
// single call.
int ChangeOrder(const CommandLine& line, bool withdraw) {
    const std::vector<std::string>& names = line.operands;
    if (names.empty()) {
        return Fail("name the items");
    }
    auto db = OpenDatabase(line);
    std::string error;
    if (!db) {
        return 1;
    }
    AuditActor by = LocalActor();
    if (!(withdraw ? WithdrawItems(*db, names, error, &by)
                   : ReorderItems(*db, names, error, &by))) {
        return Fail(error);
    }
    PrintFeedWarnings(*db);
    return 0;
}

} // namespace

void PrintFeedWarnings(Database& db) {
    Campaign campaign;
    std::string error;
    // The report is an extra after the command's own work, so a campaign that cannot be loaded
    // prints nothing and leaves the command's result as it is.
    if (!LoadCampaign(db, campaign, error)) {
        return;
    }
    // Roles expand per voter; the count is that of a voter whose offices are not known.
    BuiltFeed feed = BuildFeed(TailorCampaign(campaign, OfficeDirectory::Unknown), false, 0);
    std::cout << "the feed carries " << feed.slots << " of "
              << Count(static_cast<int64_t>(campaign.items.size()), "published item") << " ("
              << feed.bytes.size() << " of " << FeedBodyBudget << " bytes)\n";
    // Only items left out of the feed are listed, each with its reason.
    for (const FeedPlacement& placement : feed.placements) {
        if (placement.wait != FeedWait::Carried) {
            std::cout << "  " << placement.name << " " << FeedWaitReason(placement) << "\n";
        }
    }
}

int PublishCommand(const CommandLine& line) {
    CampaignFile file;
    std::string error;
    // A single operand is taken as a campaign file, and --name and the item options are then not
    // read. Without operands, --name is required.
    if (line.operands.size() == 1) {
        const std::string& path = line.operands[0];
        std::string text;
        if (!ReadWholeFile(path, text)) {
            return Fail("cannot read " + path);
        }
        if (!ParseCampaignFile(text, file, error)) {
            return Fail(path + ": " + error);
        }
    } else if (line.operands.empty() && line.Has("name")) {
        CampaignItem item;
        if (!ItemFromOptions(line, item, error)) {
            return Fail(error);
        }
        // The single item is wrapped as a campaign file without recipients of its own, so both
        // forms go through the same PublishCampaign call.
        file.items.push_back(item);
    } else {
        return Fail("publish takes a campaign file, or --name with the item's fields");
    }
    // The input has been parsed in full by now, so a malformed file is refused without opening the
    // database.
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    AuditActor by = LocalActor();
    if (!PublishCampaign(*db, file, error, &by)) {
        return Fail(error);
    }
    std::cout << "published " << Count(static_cast<int64_t>(file.items.size()), "item") << ", "
              << Count(static_cast<int64_t>(file.recipients.size()), "recipient") << "\n";
    PrintFeedWarnings(*db);
    return 0;
}

int RecipientCommand(const CommandLine& line) {
    if (line.operands.size() != 1) {
        return Fail("recipient takes CODE --name NAME --address EMAIL");
    }
    auto db = OpenDatabase(line);
    std::string error;
    if (!db) {
        return 1;
    }
    AuditActor by = LocalActor();
    // The braces fill the recipient by position: code, name, address.
    if (!SetRecipient(*db, {line.operands[0], line.Text("name"), line.Text("address")}, error,
                      &by)) {
        return Fail(error);
    }
    return 0;
}

int ListCommand(const CommandLine& line) {
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    for (const ListedItem& item : ListItems(*db)) {
        char text[128];
        // The widths are minimums, so a longer name shifts the columns after it, and snprintf cuts
        // the row to 127 characters. The title is printed separately and is not cut. The temporary
        // strings last until the call ends, which keeps their c_str pointers valid. Position 2
        // prints as "  2", and 0 as a dash.
        std::snprintf(text, sizeof text, "%3s  %-11s %-16s %12s  ",
                      item.position ? std::to_string(item.position).c_str() : "-",
                      item.kind.c_str(), item.name.c_str(), Count(item.votes, "vote").c_str());
        std::cout << text << item.title << "\n";
    }
    PrintFeedWarnings(*db);
    return 0;
}

int ReorderCommand(const CommandLine& line) {
    // The names reach ReorderItems in the order they were typed.
    return ChangeOrder(line, false);
}

int WithdrawCommand(const CommandLine& line) {
    return ChangeOrder(line, true);
}

} // namespace voxserver
