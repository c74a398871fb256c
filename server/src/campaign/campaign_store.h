// The campaign in the database: publishing, ordering and withdrawing items, the recipient
// directory and program releases. Every change bumps the campaign revision, which tells a
// running server to reload.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "campaign/campaign.h"

namespace voxserver {

class Database;
struct AuditActor;

// Each change below bumps the revision and, when by is given (every command and page does; test
// fixtures need not), writes who made it to the audit trail in the same transaction.

// Stores the file's recipients and items and publishes the items, in the file's order, ahead of
// the items published before (which keep their order).
bool PublishCampaign(Database& db, const CampaignFile& file, std::string& error,
                     const AuditActor* by = nullptr);
bool SetRecipient(Database& db, const Recipient& recipient, std::string& error,
                  const AuditActor* by = nullptr);
// The named items go first, in the order given; the other published items follow as they were.
bool ReorderItems(Database& db, const std::vector<std::string>& names, std::string& error,
                  const AuditActor* by = nullptr);
bool WithdrawItems(Database& db, const std::vector<std::string>& names, std::string& error,
                   const AuditActor* by = nullptr);

// An item as stored, published or not.
struct StoredItem {
    CampaignItem item;
    int64_t position = 0; // its place in the campaign; 0 when not published
};
// Any item by its name: published, withdrawn or never published.
bool LoadItem(Database& db, const std::string& name, StoredItem& stored);

// What a form's change came to: its refusals at their fields, or one that is no field's.
struct EditOutcome {
    std::vector<FieldError> fields;
    std::string error;

    bool Ok() const { return fields.empty() && error.empty(); }
};
// Stores an item with the checks of the campaign file, its recipients known to the directory. A
// new item (isNew) must have a name of its own and is not published yet; an existing one keeps
// its kind and its place, so a published item changes in the feed where it stands.
EditOutcome SaveItem(Database& db, const CampaignItem& item, bool isNew, const AuditActor& by);
// Publishes stored items, in this order, ahead of the others (as publishing a file does),
// checking each again against the directory as it is now.
bool PublishItems(Database& db, const std::vector<std::string>& names, std::string& error,
                  const AuditActor& by);

inline constexpr size_t ProgramMax = 32u << 20;
bool IsVersionText(std::string_view version);
// Stores a new program release; it becomes the published one. The program must be a Windows
// executable (it begins with "MZ"), and its version must sort after the current release's (the
// order in which the program compares versions) and not be one published before. The file's
// signature and version information are checked before (release_check.h).
bool PublishVersion(Database& db, const std::string& version, const std::string& program,
                    const std::string& note, std::string& error, const AuditActor* by = nullptr);

struct ListedRelease {
    std::string version;
    std::string publishedAt;
    std::string withdrawnAt; // empty while not withdrawn
    int64_t bytes = 0;
    std::string note;
    bool current = false; // the one offered to older programs
};
// Every release, the newest first.
std::vector<ListedRelease> ListReleases(Database& db);
// Takes a release out of service: it is never offered or served again, and the newest release
// not withdrawn becomes the current one.
bool WithdrawRelease(Database& db, const std::string& version, std::string& error,
                     const AuditActor* by = nullptr);

int64_t CampaignRevision(Database& db);
bool LoadCampaign(Database& db, Campaign& campaign, std::string& error);

struct ListedItem {
    int64_t id;
    std::string name;
    std::string kind;
    std::string title;
    int64_t position; // 0 when withdrawn
    int64_t votes;
};
std::vector<ListedItem> ListItems(Database& db);

// An action's title and whether it is published; false when no action has this code.
bool FindActionByCode(Database& db, const std::string& code, int64_t& id, std::string& title,
                      bool& published);

} // namespace voxserver
