/*
 * Turns the text of a campaign file into items and recipients, and holds the rules such data must
 * meet. ParseCampaignFile cuts the text into lines and feeds them to a CampaignFileReader, which
 * remembers the open section and the last value from line to line; the result is then checked as a
 * whole. CheckItemFields collects an item's problems field by field, and ValidateItem reduces them
 * to the first message. Parsing works without a directory of addresses, so a caller that has one
 * must validate the items again with it.
 */
#include "campaign/campaign.h"

#include <algorithm>
#include <array>
#include <set>

#include "base/text_checks.h"
#include "text/web_address.h"

namespace voxserver {
namespace {

// KindName and ParseKind both search this table, so a new kind needs its row here: without one,
// KindName falls back to "action" and ParseKind refuses the word.
constexpr std::array<std::pair<ItemKind, const char*>, 4> KindNames = {{
    {ItemKind::Action, "action"},
    {ItemKind::Message, "message"},
    {ItemKind::Weblink, "weblink"},
    {ItemKind::Forwardlink, "forwardlink"},
}};

// The program sends a recipient's code as a form field name, so a code equal to one of these would
// collide with the vote's own field.
constexpr const char* ReservedFieldNames[] = {
    "email", "hon",  "first", "last",  "addr",     "apt",     "city",  "state", "zip5", "phone",
    "vote",  "qnum", "xsub1", "xsub2", "comments", "friends", "qlink", "tref",  "lf",
};

// Bytes are read as unsigned: as signed values, letters from 0x80 up would be negative and pass
// for control bytes. A tab is refused even where line breaks are allowed.
bool HasControlByte(std::string_view text, bool allowLineBreaks) {
    for (unsigned char c : text) {
        if (c == 0x7F || (c < 0x20 && !(allowLineBreaks && (c == '\r' || c == '\n')))) {
            return true;
        }
    }
    return false;
}

// Strips '\r' only at the end, which lets files with CR LF line ends read like those with LF. The
// result is a view into text and must not outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// "\n" in a value stands for a line break, sent to the program as CR LF.
std::string UnescapeValue(std::string_view value) {
    std::string result;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash before another character, or at the very end of the value, stays as it is.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            result += "\r\n";
            ++i;
        } else {
            result += value[i];
        }
    }
    return result;
}

} // namespace

const char* KindName(ItemKind kind) {
    for (const auto& [k, name] : KindNames) {
        if (k == kind) {
            return name;
        }
    }
    return "action";
}

// kind is written only on a match, so after a refusal it still holds what the caller put there.
bool ParseKind(std::string_view word, ItemKind& kind) {
    for (const auto& [k, name] : KindNames) {
        if (word == name) {
            kind = k;
            return true;
        }
    }
    return false;
}

// Only an action is known by its own name. Items of the other kinds share one code per kind, so
// the code does not tell two messages apart.
std::string CampaignItem::Code() const {
    return kind == ItemKind::Action ? name : std::string(KindName(kind));
}

// The pointer leads into items and is valid only while that vector stays unchanged. The kind is
// compared too, since a message or link may have the same text as its name.
const PublishedItem* Campaign::FindAction(std::string_view code) const {
    for (const PublishedItem& published : items) {
        if (published.item.kind == ItemKind::Action && published.item.name == code) {
            return &published;
        }
    }
    return nullptr;
}

bool IsReservedFieldName(std::string_view name) {
    return std::find(std::begin(ReservedFieldNames), std::end(ReservedFieldNames), name) !=
           std::end(ReservedFieldNames);
}

bool IsCodeText(std::string_view text, size_t maxLength) {
    if (text.empty() || text.size() > maxLength) {
        return false;
    }
    // The ranges are spelled out in ASCII, so the locale has no say in what counts as a letter.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// A leading brace tells a role, which has two parts, from an ordinary entry, which has three.
// "{senate}~1" gives the code "{senate}", an empty caption and a checked box; "Mayor~mayor~0"
// gives caption "Mayor", code "mayor" and an unchecked box. Only the form is judged here: an empty
// caption or an overlong code is left to EntryProblem. After a refusal entry may already hold a
// caption and code.
bool ParseRecipientEntry(std::string_view text, RecipientEntry& entry, std::string& error) {
    if (Trim(text).starts_with('{')) {
        size_t tilde = text.find('~');
        std::string_view role = Trim(text.substr(0, tilde));
        std::string_view state =
            tilde == std::string_view::npos ? std::string_view() : Trim(text.substr(tilde + 1));
        // Three characters are the least a named chamber needs, so "{}" is refused. Without a
        // tilde state is empty, and with a second one it is longer than a digit; both fail the
        // test for 0 or 1.
        if (role.size() < 3 || role.back() != '}' || (state != "0" && state != "1")) {
            error = "a role is written {chamber}~state: " + std::string(text);
            return false;
        }
        entry.caption.clear();
        entry.code = std::string(role);
        entry.checked = state == "1";
        return true;
    }
    size_t first = text.find('~');
    // Without a first tilde, first + 1 would wrap to 0 and start a new search, so npos is passed
    // on instead. A third tilde is refused because the three parts could no longer be told apart.
    size_t second = first == std::string_view::npos ? first : text.find('~', first + 1);
    if (second == std::string_view::npos || text.find('~', second + 1) != std::string_view::npos) {
        error = "a recipient is written caption~code~state: " + std::string(text);
        return false;
    }
    entry.caption = std::string(Trim(text.substr(0, first)));
    entry.code = std::string(Trim(text.substr(first + 1, second - first - 1)));
    std::string_view state = Trim(text.substr(second + 1));
    if (state != "0" && state != "1") {
        error = "a recipient's state is 0 or 1: " + std::string(text);
        return false;
    }
    entry.checked = state == "1";
    return true;
}

// EntryMax limits the length of this whole string, not of the caption alone: "Mayor" and "mayor"
// give "Mayor~mayor~1", which is 13 bytes.
std::string FeedEntry(const RecipientEntry& entry) {
    return entry.caption + "~" + entry.code + "~" + (entry.checked ? "1" : "0");
}

bool ValidateRecipient(const Recipient& recipient, std::string& error) {
    if (!IsCodeText(recipient.code, QuestionCodeMax) || IsReservedFieldName(recipient.code)) {
        error = "recipient code \"" + recipient.code +
                "\" must be 1 to 15 letters, digits, '-' or '_' and not a form field name";
        return false;
    }
    if (recipient.name.empty() || recipient.name.size() > EntryMax ||
        HasControlByte(recipient.name, false)) {
        error = "recipient " + recipient.code + " needs a name of 1 to 127 characters";
        return false;
    }
    if (!IsEmailAddress(recipient.address)) {
        error = "recipient " + recipient.code + " needs a valid lower-case e-mail address";
        return false;
    }
    return true;
}

namespace {

// The action's question code, or the name of another item; "" when it is usable.
std::string NameProblem(const CampaignItem& item) {
    if (item.kind == ItemKind::Action) {
        if (!IsCodeText(item.name, QuestionCodeMax)) {
            return "the question code must be 1 to 15 letters, digits, '-' or '_'";
        }
        ItemKind directive;
        // An action's code is its name, so one named "message" would have the same Code() as every
        // message item.
        if (ParseKind(item.name, directive)) {
            return "a directive word cannot be an action's code";
        }
    } else if (!IsCodeText(item.name, 64)) {
        return "the name must be 1 to 64 letters, digits, '-' or '_'";
    }
    return "";
}

// The title, text, link and subject, each with its own field.
void CheckItemTexts(const CampaignItem& item, std::vector<FieldError>& problems) {
    // Sizes count bytes, which are also characters as long as the texts are windows-1252.
    if (item.title.empty() || item.title.size() > TitleMax || HasControlByte(item.title, false)) {
        problems.push_back({"title", "the title must be 1 to 255 characters on one line"});
    }
    if (item.text.size() > TextMax || HasControlByte(item.text, true)) {
        problems.push_back({"text", "the text must be at most 1663 characters"});
    }
    // HasControlByte also refuses a NUL, which would otherwise end the C string given to
    // IsWebAddress before the link's real end. An empty link passes this test and is a problem
    // only for a web link, in the branch below.
    if (item.link.size() > LinkMax || HasControlByte(item.link, false) ||
        (!item.link.empty() && !IsWebAddress(item.link.c_str()))) {
        problems.push_back(
            {"link", "the link must be an http:// or https:// address of at most 127 characters"});
    } else if (item.kind == ItemKind::Weblink && item.link.empty()) {
        problems.push_back({"link", "a web link needs its link"});
    }
    if (item.subject.size() > SubjectMax || HasControlByte(item.subject, false)) {
        problems.push_back({"subject", "the subject must be at most 200 characters on one line"});
    }
}

// A role entry of an action; codes holds those of the entries before it.
std::string RoleProblem(const RecipientEntry& entry, std::set<std::string>& codes) {
    if (!IsChamberText(entry.Chamber())) {
        return "the role " + entry.code +
               " must name a chamber: lower-case letters, digits and '-'";
    }
    // The code goes in with its braces, which IsCodeText allows in no ordinary code, so the role
    // {senate} and a recipient senate can stand in one action.
    if (!codes.insert(entry.code).second) {
        return "the role " + entry.code + " is listed twice";
    }
    return "";
}

// One recipient entry of an action; codes holds those of the entries before it.
std::string EntryProblem(const RecipientEntry& entry,
                         const std::map<std::string, Recipient>* directory,
                         std::set<std::string>& codes) {
    if (entry.IsRole()) {
        return RoleProblem(entry, codes);
    }
    // A '~' in the caption would shift the parts of the entry, since FeedEntry joins them with
    // that character.
    if (entry.caption.empty() || entry.caption[0] == '0' || HasControlByte(entry.caption, false) ||
        entry.caption.find('~') != std::string::npos) {
        return "a recipient caption must be non-empty, not begin with 0, hold no '~'";
    }
    if (!IsCodeText(entry.code, QuestionCodeMax) || IsReservedFieldName(entry.code)) {
        return "recipient code \"" + entry.code + "\" is not usable as a field name";
    }
    if (!codes.insert(entry.code).second) {
        return "recipient " + entry.code + " is listed twice";
    }
    // Caption and code share one width: beside a code of 15 characters, two tildes and the state
    // digit, 127 leaves 109 for the caption.
    if (FeedEntry(entry).size() > EntryMax) {
        return "the recipient entry for " + entry.code + " is over 127 characters";
    }
    if (directory && directory->find(entry.code) == directory->end()) {
        return "recipient " + entry.code + " has no address in the directory";
    }
    return "";
}

// Reads a campaign file's lines one at a time into campaign.
class CampaignFileReader {
  public:
    // Keeps a reference, so campaign must outlive the reader.
    explicit CampaignFileReader(CampaignFile& campaign) : campaign_(campaign) {}

    // One line as it stands in the file; problem says what is wrong with it.
    bool Read(std::string_view raw, std::string& problem) {
        std::string_view line = Trim(raw);
        // Blank and comment lines leave lastValue_ alone, so a value may go on after them. The
        // trimmed line is tested, which makes an indented '#' line a comment and not a
        // continuation.
        if (line.empty() || line[0] == '#') {
            return true;
        }
        // Looks at the raw line because Trim has removed the indentation. An indented line is a
        // continuation even when it looks like a header or a key = value.
        if (raw[0] == ' ' || raw[0] == '\t') {
            if (!lastValue_) {
                problem = "a continuation line needs a value before it";
                return false;
            }
            *lastValue_ += " " + UnescapeValue(line);
            return true;
        }
        // Must be cleared before the line is read: a header appends to a vector and may move the
        // element that lastValue_ points into. It also stays null after keys that take no
        // continuation, such as link, so that an indented line there is refused and not added to
        // an older value.
        lastValue_ = nullptr;
        return line.front() == '[' ? ReadHeader(line, problem) : ReadValue(line, problem);
    }

  private:
    enum class Section { None, Recipient, Item };

    // "[recipient CODE]", "[action CODE]" and the other kinds with their names.
    bool ReadHeader(std::string_view line, std::string& problem) {
        // A lone "[" fails here, so line.size() - 2 below cannot wrap around.
        if (line.back() != ']') {
            problem = "a section header ends with ]";
            return false;
        }
        std::string_view header = Trim(line.substr(1, line.size() - 2));
        // The word ends at the first blank and the rest is the name. A name with blanks inside
        // gets through here and is refused by the check of the whole file.
        size_t blank = header.find(' ');
        std::string_view word = header.substr(0, blank);
        std::string_view name =
            blank == std::string_view::npos ? std::string_view() : Trim(header.substr(blank));
        if (name.empty()) {
            problem = "a section names its code or name: [action CODE]";
            return false;
        }
        ItemKind kind;
        // Either branch appends an almost empty element at once, which the value lines then fill
        // through back(). Values that never come are noticed only when the whole file is checked.
        if (word == "recipient") {
            campaign_.recipients.push_back({std::string(name), "", ""});
            section_ = Section::Recipient;
        } else if (ParseKind(word, kind)) {
            CampaignItem item;
            item.kind = kind;
            item.name = std::string(name);
            campaign_.items.push_back(std::move(item));
            section_ = Section::Item;
        } else {
            problem = "unknown section " + std::string(word);
            return false;
        }
        return true;
    }

    // "key = value" in the section open.
    bool ReadValue(std::string_view line, std::string& problem) {
        // Splits at the first '=', so a value may hold more of them, as a link ending in "?a=1"
        // does.
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem = "expected key = value";
            return false;
        }
        std::string key(Trim(line.substr(0, equals)));
        std::string value = UnescapeValue(Trim(line.substr(equals + 1)));
        if (section_ == Section::Recipient) {
            return ReadRecipientValue(key, value, problem);
        }
        if (section_ == Section::Item) {
            return ReadItemValue(key, value, problem);
        }
        problem = "a value outside any section";
        return false;
    }

    // back() exists because section_ becomes Recipient only after a push. Only the name can run
    // over several lines; a key given twice replaces the earlier value.
    bool ReadRecipientValue(const std::string& key, const std::string& value,
                            std::string& problem) {
        Recipient& recipient = campaign_.recipients.back();
        if (key == "name") {
            lastValue_ = &(recipient.name = value);
        } else if (key == "address") {
            recipient.address = value;
        } else {
            problem = "a recipient has name and address, not " + key;
            return false;
        }
        return true;
    }

    // Title, text and subject can be continued on indented lines; link, confirm and recipient
    // cannot. Each recipient key adds an entry, so their order in the file becomes the order of
    // the boxes, while other keys replace the value when repeated.
    bool ReadItemValue(const std::string& key, const std::string& value, std::string& problem) {
        CampaignItem& item = campaign_.items.back();
        if (key == "title") {
            lastValue_ = &(item.title = value);
        } else if (key == "text") {
            lastValue_ = &(item.text = value);
        } else if (key == "link") {
            item.link = value;
        } else if (key == "subject") {
            lastValue_ = &(item.subject = value);
        } else if (key == "confirm") {
            if (value != "yes" && value != "no") {
                problem = "confirm is yes or no";
                return false;
            }
            item.confirm = value == "yes";
        } else if (key == "recipient") {
            RecipientEntry entry;
            if (!ParseRecipientEntry(value, entry, problem)) {
                return false;
            }
            item.recipients.push_back(std::move(entry));
        } else {
            problem = "unknown key " + key;
            return false;
        }
        return true;
    }

    CampaignFile& campaign_;
    Section section_ = Section::None;
    std::string* lastValue_ = nullptr; // the value a continuation line adds to
};

// What a whole file must hold: valid recipients, items of distinct names, each valid.
bool CheckCampaignFile(const CampaignFile& campaign, std::string& error) {
    for (const Recipient& recipient : campaign.recipients) {
        if (!ValidateRecipient(recipient, error)) {
            return false;
        }
    }
    std::set<std::string> names;
    for (const CampaignItem& item : campaign.items) {
        // Names must differ across the kinds too, because the database looks an item up by its
        // name alone.
        if (!names.insert(item.name).second) {
            error = "\"" + item.name + "\" appears twice";
            return false;
        }
        // Codes missing from this file may be in the database's directory: checked at publish.
        if (!ValidateItem(item, nullptr, error)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string RecipientField(size_t index) {
    return "recipient" + std::to_string(index + 1);
}

// No check stops the ones after it, so one call can report several fields. With a null directory
// the test that each code has an address is left out.
std::vector<FieldError> CheckItemFields(const CampaignItem& item,
                                        const std::map<std::string, Recipient>* directory) {
    std::vector<FieldError> problems;
    if (std::string problem = NameProblem(item); !problem.empty()) {
        problems.push_back({"name", problem});
    }
    CheckItemTexts(item, problems);
    if (item.kind != ItemKind::Action && !item.recipients.empty()) {
        problems.push_back({"recipients", "only actions have recipients"});
    }
    if (item.kind != ItemKind::Action && item.confirm) {
        problems.push_back({"confirm", "only an action's votes are confirmed"});
    }
    if (item.recipients.size() > RecipientsPerAction) {
        problems.push_back({"recipients", "an action has at most five recipients"});
    }
    // Shared by the entries, so a repeated code is charged to the later one: for mayor, judge,
    // mayor the problem belongs to "recipient3".
    std::set<std::string> codes;
    for (size_t k = 0; k < item.recipients.size(); ++k) {
        if (std::string problem = EntryProblem(item.recipients[k], directory, codes);
            !problem.empty()) {
            problems.push_back({RecipientField(k), problem});
        }
    }
    return problems;
}

bool ValidateItem(const CampaignItem& item, const std::map<std::string, Recipient>* directory,
                  std::string& error) {
    std::vector<FieldError> problems = CheckItemFields(item, directory);
    if (problems.empty()) {
        return true;
    }
    error = std::string(KindName(item.kind)) + " " + item.name + ": " + problems.front().message;
    return false;
}

bool ParseCampaignFile(std::string_view text, CampaignFile& campaign, std::string& error) {
    // The reader only appends, so it has to start from an empty campaign. After a failure campaign
    // holds whatever was read until then.
    campaign = {};
    CampaignFileReader reader(campaign);
    for (int lineNumber = 1; !text.empty(); ++lineNumber) {
        // A last line without a line feed gives npos: substr then takes all that is left and
        // remove_prefix empties text, which ends the loop. Blank and comment lines are counted
        // too.
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string problem;
        if (!reader.Read(raw, problem)) {
            error = "line " + std::to_string(lineNumber) + ": " + problem;
            return false;
        }
    }
    // From here on an error names the item or recipient concerned, as the line numbers are no
    // longer known.
    return CheckCampaignFile(campaign, error);
}

} // namespace voxserver
