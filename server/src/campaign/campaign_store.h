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

// Stores the file's recipients and items and publishes the items, in the file's order, ahead of
// the items published before (which keep their order).
bool PublishCampaign(Database& db, const CampaignFile& file, std::string& error);
bool SetRecipient(Database& db, const Recipient& recipient, std::string& error);
// The named items go first, in the order given; the other published items follow as they were.
bool ReorderItems(Database& db, const std::vector<std::string>& names, std::string& error);
bool WithdrawItems(Database& db, const std::vector<std::string>& names, std::string& error);
inline constexpr size_t ProgramMax = 32u << 20;
bool IsVersionText(std::string_view version);
// Stores a new program release; it becomes the published one. The program must be a Windows
// executable (it begins with "MZ"), and its version must sort after the current release's (the
// order in which the program compares versions) and not be one published before. The file's
// signature and version information are checked before (release_check.h).
bool PublishVersion(Database& db, const std::string& version, const std::string& program,
                    const std::string& note, std::string& error);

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
bool WithdrawRelease(Database& db, const std::string& version, std::string& error);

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
