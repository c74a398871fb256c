/*
 * Turns the roles in an action's recipient list into the offices of one voter and tells which
 * matching offices found no box. OfficesWithoutBox runs TailorRecipients first and reports what
 * that result lacks, so the two agree on who got a box. TailorCampaign applies the same expansion
 * to each published item of a copy, and HasRoles tells whether any item needs it.
 */
#include "campaign/recipient_match.h"

#include <algorithm>
#include <set>

namespace voxserver {

std::vector<RecipientEntry> TailorRecipients(const std::vector<RecipientEntry>& entries,
                                             const OfficeDirectory& offices, int set) {
    std::set<std::string> listed;
    for (const RecipientEntry& entry : entries) {
        if (!entry.IsRole()) {
            listed.insert(entry.code);
        }
    }
    // Fixed entries are counted first, by distinct code, so roles share only what they leave: of
    // five boxes, two fixed codes leave three. The std::min keeps the unsigned subtraction from
    // wrapping when more are listed than there are boxes.
    size_t free = RecipientsPerAction - std::min(RecipientsPerAction, listed.size());
    std::vector<RecipientEntry> tailored;
    for (const RecipientEntry& entry : entries) {
        if (!entry.IsRole()) {
            tailored.push_back(entry);
            continue;
        }
        if (set == OfficeDirectory::Unknown) {
            continue;
        }
        for (size_t k : offices.Members(set)) {
            const Office& office = offices.Offices()[k];
            // This leaves only the current role's loop; the outer loop goes on, so fixed entries
            // after the role are still added.
            if (free == 0) {
                break;
            }
            // The chamber is tested before the insert, so an office of another chamber is not
            // marked as listed. A repeated office fails the insert and uses no box.
            if (office.chamber == entry.Chamber() && listed.insert(office.code).second) {
                tailored.push_back({office.name, office.code, entry.checked});
                --free;
            }
        }
    }
    return tailored;
}

std::vector<std::string> OfficesWithoutBox(const std::vector<RecipientEntry>& entries,
                                           const OfficeDirectory& offices, int set) {
    std::vector<std::string> left;
    if (set == OfficeDirectory::Unknown) {
        return left;
    }
    std::set<std::string> listed;
    for (const RecipientEntry& entry : TailorRecipients(entries, offices, set)) {
        listed.insert(entry.code);
    }
    for (const RecipientEntry& entry : entries) {
        if (!entry.IsRole()) {
            continue;
        }
        for (size_t k : offices.Members(set)) {
            const Office& office = offices.Offices()[k];
            // Inserting here too keeps an office that two roles match from being reported twice.
            if (office.chamber == entry.Chamber() && listed.insert(office.code).second) {
                left.push_back(office.code);
            }
        }
    }
    return left;
}

bool HasRoles(const Campaign& campaign) {
    return std::any_of(campaign.items.begin(), campaign.items.end(), [](const PublishedItem& p) {
        return std::any_of(p.item.recipients.begin(), p.item.recipients.end(),
                           [](const RecipientEntry& e) { return e.IsRole(); });
    });
}

Campaign TailorCampaign(const Campaign& campaign, int set) {
    // The copy's offices stay as default-constructed; code that needs the directory must take it
    // from the campaign passed in.
    Campaign tailored;
    tailored.revision = campaign.revision;
    tailored.release = campaign.release;
    tailored.items = campaign.items;
    for (PublishedItem& published : tailored.items) {
        published.item.recipients =
            TailorRecipients(published.item.recipients, campaign.offices, set);
    }
    return tailored;
}

} // namespace voxserver
