// What the organisation publishes: actions and directives with their recipients, the directory of
// recipients' addresses, and the program release. Widths are the program's field limits.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "campaign/office_directory.h"
#include "model/action_slots.h"

namespace voxserver {

// The program's own field widths, less the terminator.
inline constexpr size_t QuestionCodeMax = sizeof(ActionSlot::QuestionCode) - 1;
inline constexpr size_t TitleMax = sizeof(ActionSlot::Title) - 1;
inline constexpr size_t TextMax = sizeof(ActionSlot::Text) - 1;
inline constexpr size_t EntryMax = sizeof(ActionSlot::Recipients[0]) - 1;
inline constexpr size_t LinkMax = sizeof(ActionSlot::Link) - 1;
inline constexpr size_t SubjectMax = 200;
inline constexpr size_t RecipientsPerAction = RecipientTotal;
inline constexpr size_t VersionMax = 15;

enum class ItemKind { Action, Message, Weblink, Forwardlink };
const char* KindName(ItemKind kind);
bool ParseKind(std::string_view word, ItemKind& kind);

// One recipient box of an action: sent to the program as "caption~code~1" (or ~0), the last
// character being the box's initial check state. A role ("{senate}") stands for the voter's own
// offices of that chamber: its code is the role in braces, its caption empty, and each office
// it expands to takes its name as caption.
struct RecipientEntry {
    std::string caption;
    std::string code;
    bool checked = false;

    bool IsRole() const { return code.size() > 2 && code.front() == '{' && code.back() == '}'; }
    std::string_view Chamber() const { return std::string_view(code).substr(1, code.size() - 2); }
};

struct CampaignItem {
    std::string name; // the administrator's handle; for an action, its question code
    ItemKind kind = ItemKind::Action;
    std::string title;
    std::string text;
    std::string link;
    std::string subject; // subject of the forwarded messages (actions)
    std::vector<RecipientEntry> recipients;
    // An action whose votes are forwarded only once their voter has confirmed by e-mail.
    bool confirm = false;

    // The QuestionCode sent in the feed: the action's code or the directive word.
    std::string Code() const;
};

struct Recipient {
    std::string code;
    std::string name;
    std::string address;
};

struct CampaignFile {
    std::vector<Recipient> recipients;
    std::vector<CampaignItem> items;
};

struct PublishedItem {
    int64_t id = 0;
    CampaignItem item;
};

struct ProgramRelease {
    std::string version;
    std::string program;
    std::string note;
};

// The published campaign as the server answers from it.
struct Campaign {
    int64_t revision = 0;
    std::vector<PublishedItem> items;           // in the organisation's order
    std::map<std::string, Recipient> directory; // the campaign's own recipients and the offices
    OfficeDirectory offices;
    std::shared_ptr<const ProgramRelease> release; // shared by the voters' tailored copies

    const PublishedItem* FindAction(std::string_view code) const;
};

// Form field names of the vote that a recipient code may not take.
bool IsReservedFieldName(std::string_view name);
// Letters, digits, '-' and '_': sent unencoded by the program as a field name.
bool IsCodeText(std::string_view text, size_t maxLength);
// Parses "caption~code~state" (state 0 or 1), or a role "{chamber}~state".
bool ParseRecipientEntry(std::string_view text, RecipientEntry& entry, std::string& error);
std::string FeedEntry(const RecipientEntry& entry);
// A refusal tied to the field of an item it concerns: "name", "title", "text", "link",
// "subject", "confirm", "recipients" (their number) or "recipientN" (the Nth entry, from 1).
struct FieldError {
    std::string field;
    std::string message;

    bool operator==(const FieldError&) const = default;
};
std::string RecipientField(size_t index); // "recipient1" for index 0
// Every field's first problem, in the order of the fields; empty when the item is valid.
std::vector<FieldError> CheckItemFields(const CampaignItem& item,
                                        const std::map<std::string, Recipient>* directory);
// Checks widths, characters, directive rules and recipient codes (known when directory is given);
// error is "KIND NAME: " and the first field's problem.
bool ValidateItem(const CampaignItem& item, const std::map<std::string, Recipient>* directory,
                  std::string& error);
bool ValidateRecipient(const Recipient& recipient, std::string& error);

// The campaign file: sections "[recipient CODE]", "[action CODE]", "[message NAME]",
// "[weblink NAME]", "[forwardlink NAME]" with "key = value" lines; an indented line continues
// the value before it (joined by a blank), "\n" in a value is a line break (CR LF), '#' starts
// a comment line.
bool ParseCampaignFile(std::string_view text, CampaignFile& campaign, std::string& error);

} // namespace voxserver
