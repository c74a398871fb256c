#include "votes/vote_intake.h"

#include <algorithm>
#include <map>

#include "base/form_body.h"
#include "base/text_checks.h"
#include "base/usps_states.h"
#include "campaign/recipient_match.h"
#include "text/web_text.h"

namespace voxserver {
namespace {

struct ContactField {
    const char* name;
    std::string VoteSubmission::*member;
    bool required;
};

constexpr ContactField ContactFields[] = {
    {"first", &VoteSubmission::first, true},  {"last", &VoteSubmission::last, true},
    {"addr", &VoteSubmission::addr, true},    {"apt", &VoteSubmission::apt, false},
    {"city", &VoteSubmission::city, true},    {"zip5", &VoteSubmission::zip5, true},
    {"phone", &VoteSubmission::phone, false},
};

// Fields of the vote that are not recipient codes.
constexpr const char* FixedFields[] = {
    "email", "hon",  "first", "last",  "addr",     "apt",     "city",  "state", "zip5", "phone",
    "vote",  "qnum", "xsub1", "xsub2", "comments", "friends", "qlink", "tref",  "lf"};

bool HasControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

template <size_t N> bool IsOneOf(const std::string& value, const char* const (&set)[N]) {
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// The friends' addresses as the program keeps them: every acceptable address of the text,
// lower-cased, sorted, without duplicates.
std::vector<std::string> NormalizeFriends(const std::string& text) {
    std::vector<char> buffer(2 * text.size() + 4, '\0');
    std::vector<char> scratch(2 * text.size() + 4, '\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    // The candidate buffer is this request's own: requests run side by side on many threads.
    char work[AddressWorkSize];
    NormalizeAddressListWith(buffer.data(), scratch.data(), work);
    size_t lines = static_cast<size_t>(std::count(buffer.begin(), buffer.end(), '\r'));
    std::vector<char*> table(lines + 2, nullptr);
    SortUniqueLines(buffer.data(), scratch.data(), table.data());
    std::vector<std::string> friends;
    std::string_view list(buffer.data());
    while (!list.empty()) {
        size_t end = list.find("\r\n");
        std::string_view line = list.substr(0, end);
        if (!line.empty()) {
            friends.emplace_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        list.remove_prefix(end + 2);
    }
    return friends;
}

VoteIntake Malformed(std::string problem) {
    VoteIntake intake;
    intake.status = IntakeStatus::Malformed;
    intake.problem = std::move(problem);
    return intake;
}

// The fields of a vote body by name.
struct VoteForm {
    std::map<std::string, std::string> fields;

    std::string Take(const char* name) const {
        auto found = fields.find(name);
        return found == fields.end() ? std::string() : found->second;
    }
};

// Decodes the body; a field given twice makes it malformed. problem says why it is.
bool DecodeVoteForm(std::string_view body, VoteForm& form, std::string& problem) {
    std::vector<FormField> fields;
    if (!DecodeForm(body, fields, problem)) {
        return false;
    }
    for (FormField& field : fields) {
        if (!form.fields.emplace(field.name, std::move(field.value)).second) {
            problem = "the field " + field.name + " is given twice";
            return false;
        }
    }
    return true;
}

// The voter: address, honorific, name, postal address and phone. problem says what is wrong.
bool ReadVoter(const VoteForm& form, VoteSubmission& vote, std::string& problem) {
    vote.email = LowerCase(form.Take("email"));
    if (!IsEmailAddress(vote.email)) {
        problem = "email is not a valid address";
        return false;
    }
    vote.hon = form.Take("hon");
    // The program sends no honorific for a record without a known one.
    if (!vote.hon.empty() && !IsOneOf(vote.hon, Honorifics)) {
        problem = "hon is not a known honorific";
        return false;
    }
    for (const ContactField& field : ContactFields) {
        std::string value = form.Take(field.name);
        if (value.size() > ContactFieldMax || HasControlByte(value) ||
            (field.required && value.empty())) {
            problem = std::string(field.name) + " is missing or not valid";
            return false;
        }
        vote.*field.member = std::move(value);
    }
    vote.state = form.Take("state");
    if (!IsUspsStateCode(vote.state)) {
        problem = "state is not a known state code";
        return false;
    }
    return true;
}

// The choice, the comments, the friends and the fields that say where the vote comes from.
bool ReadChoice(const VoteForm& form, VoteSubmission& vote, std::string& problem) {
    vote.vote = form.Take("vote");
    if (vote.vote != "Yes" && vote.vote != "No") {
        problem = "vote is neither Yes nor No";
        return false;
    }
    vote.comments = form.Take("comments");
    if (vote.comments.size() > CommentsMax) {
        problem = "comments are too long";
        return false;
    }
    vote.friends = NormalizeFriends(form.Take("friends"));
    if (vote.friends.size() > FriendsMax) {
        vote.friends.resize(FriendsMax);
    }
    vote.source = form.Take("tref");
    if (vote.source.size() > 32 || HasControlByte(vote.source) ||
        form.Take("qlink").size() > 1024 || form.Take("lf").size() > 8) {
        problem = "tref, qlink or lf is not valid";
        return false;
    }
    vote.questionCode = form.Take("qnum");
    if (!IsCodeText(vote.questionCode, QuestionCodeMax)) {
        problem = "qnum is not a question code";
        return false;
    }
    return true;
}

// Recipients: the codes of entries 1 to 3 are field names valued "checked"; the codes of
// entries 4 and 5 are the values of xsub1 and xsub2. The entries are those this voter's state
// and ZIP code give; any other code is dropped, never forwarded.
void ChooseRecipients(const VoteForm& form, const PublishedItem& action, const Campaign& campaign,
                      VoteSubmission& vote) {
    vote.offered = TailorRecipients(action.item.recipients, campaign.offices,
                                    campaign.offices.SetFor(vote.state, vote.zip5));
    const std::vector<RecipientEntry>& offered = vote.offered;
    std::vector<bool> chosen(offered.size(), false);
    for (const auto& field : form.fields) {
        const std::string& name = field.first;
        const std::string& value = field.second;
        if (IsOneOf(name, FixedFields)) {
            continue;
        }
        auto match = std::find_if(offered.begin(), offered.end(),
                                  [&](const RecipientEntry& e) { return e.code == name; });
        size_t index = static_cast<size_t>(match - offered.begin());
        if (match == offered.end() || index >= 3 || value != "checked") {
            vote.dropped.push_back(name);
            continue;
        }
        chosen[index] = true;
    }
    const char* extra[] = {"xsub1", "xsub2"};
    for (size_t k = 0; k < 2; ++k) {
        auto found = form.fields.find(extra[k]);
        if (found == form.fields.end()) {
            continue;
        }
        if (offered.size() <= 3 + k || offered[3 + k].code != found->second) {
            vote.dropped.push_back(found->second);
            continue;
        }
        chosen[3 + k] = true;
    }
    for (size_t k = 0; k < chosen.size(); ++k) {
        if (chosen[k]) {
            vote.recipients.push_back(k);
        }
    }
}

} // namespace

VoteIntake ReadVote(std::string_view body, const Campaign& campaign) {
    VoteForm form;
    VoteIntake intake;
    std::string problem;
    if (!DecodeVoteForm(body, form, problem) || !ReadVoter(form, intake.vote, problem) ||
        !ReadChoice(form, intake.vote, problem)) {
        return Malformed(problem);
    }
    const PublishedItem* action = campaign.FindAction(intake.vote.questionCode);
    if (!action) {
        intake.status = IntakeStatus::UnknownQuestion;
        return intake;
    }
    ChooseRecipients(form, *action, campaign, intake.vote);
    intake.action = action;
    intake.status = IntakeStatus::Ready;
    return intake;
}

} // namespace voxserver
