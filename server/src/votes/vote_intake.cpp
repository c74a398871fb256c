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

} // namespace

VoteIntake ReadVote(std::string_view body, const Campaign& campaign) {
    std::vector<FormField> fields;
    std::string problem;
    if (!DecodeForm(body, fields, problem)) {
        return Malformed(problem);
    }
    std::map<std::string, std::string> form;
    for (FormField& field : fields) {
        if (!form.emplace(field.name, std::move(field.value)).second) {
            return Malformed("the field " + field.name + " is given twice");
        }
    }
    auto take = [&](const char* name) {
        auto found = form.find(name);
        return found == form.end() ? std::string() : found->second;
    };

    VoteIntake intake;
    VoteSubmission& vote = intake.vote;
    vote.email = LowerCase(take("email"));
    if (!IsEmailAddress(vote.email)) {
        return Malformed("email is not a valid address");
    }
    vote.hon = take("hon");
    // The program sends no honorific for a record without a known one.
    if (!vote.hon.empty() && !IsOneOf(vote.hon, Honorifics)) {
        return Malformed("hon is not a known honorific");
    }
    for (const ContactField& field : ContactFields) {
        std::string value = take(field.name);
        if (value.size() > ContactFieldMax || HasControlByte(value) ||
            (field.required && value.empty())) {
            return Malformed(std::string(field.name) + " is missing or not valid");
        }
        vote.*field.member = std::move(value);
    }
    vote.state = take("state");
    if (!IsUspsStateCode(vote.state)) {
        return Malformed("state is not a known state code");
    }
    vote.vote = take("vote");
    if (vote.vote != "Yes" && vote.vote != "No") {
        return Malformed("vote is neither Yes nor No");
    }
    vote.comments = take("comments");
    if (vote.comments.size() > CommentsMax) {
        return Malformed("comments are too long");
    }
    vote.friends = NormalizeFriends(take("friends"));
    if (vote.friends.size() > FriendsMax) {
        vote.friends.resize(FriendsMax);
    }
    vote.source = take("tref");
    if (vote.source.size() > 32 || HasControlByte(vote.source) || take("qlink").size() > 1024 ||
        take("lf").size() > 8) {
        return Malformed("tref, qlink or lf is not valid");
    }

    vote.questionCode = take("qnum");
    if (!IsCodeText(vote.questionCode, QuestionCodeMax)) {
        return Malformed("qnum is not a question code");
    }
    const PublishedItem* action = campaign.FindAction(vote.questionCode);
    if (!action) {
        intake.status = IntakeStatus::UnknownQuestion;
        return intake;
    }

    // Recipients: the codes of entries 1 to 3 are field names valued "checked"; the codes of
    // entries 4 and 5 are the values of xsub1 and xsub2. The entries are those this voter's
    // state and ZIP code give; any other code is dropped, never forwarded.
    vote.offered = TailorRecipients(action->item.recipients, campaign.offices,
                                    campaign.offices.SetFor(vote.state, vote.zip5));
    const std::vector<RecipientEntry>& offered = vote.offered;
    std::vector<bool> chosen(offered.size(), false);
    for (const auto& field : form) {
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
        auto found = form.find(extra[k]);
        if (found == form.end()) {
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
    intake.action = action;
    intake.status = IntakeStatus::Ready;
    return intake;
}

} // namespace voxserver
