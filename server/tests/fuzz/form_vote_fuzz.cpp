// Vote bodies of any bytes, and bodies that differ from a valid vote on the demo campaign in one
// field or in extra fields. The promises: the form decoder agrees with a reference decoder
// written here, and decodes back any fields encoded here; a vote read as ready holds only what
// the intake promises (known honorific, state and choice, bounded contact fields, friends sorted,
// lower-case, each once, and exactly the recipients the body chose, by a reference model).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/form_body.h"
#include "campaign/campaign.h"
#include "fuzz_check.h"
#include "text/web_text.h"
#include "votes/vote_intake.h"

using namespace voxserver;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

int Hex(char c) {
    const char* digits = "0123456789abcdef0123456789ABCDEF";
    const char* at = c ? strchr(digits, c) : nullptr;
    return at ? static_cast<int>((at - digits) % 16) : -1;
}

// application/x-www-form-urlencoded as the server promises to read it: pieces between '&'
// (empty ones skipped), each name=value with a name, '+' a blank, %XX a byte other than zero,
// no zero byte, at most 64 fields.
std::optional<Fields> ReferenceDecode(const std::string& body) {
    Fields fields;
    std::string piece;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        piece = body.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        const size_t equals = piece.find('=');
        if (equals == std::string::npos || equals == 0 || fields.size() == FormFieldMax)
            return std::nullopt;
        std::string parts[2] = {piece.substr(0, equals), piece.substr(equals + 1)};
        std::string decoded[2];
        for (int p = 0; p < 2; ++p) {
            const std::string& part = parts[p];
            for (size_t i = 0; i < part.size(); ++i) {
                if (part[i] == '\0')
                    return std::nullopt;
                if (part[i] == '+') {
                    decoded[p] += ' ';
                } else if (part[i] != '%') {
                    decoded[p] += part[i];
                } else {
                    if (i + 2 >= part.size())
                        return std::nullopt;
                    const int high = Hex(part[i + 1]), low = Hex(part[i + 2]);
                    if (high < 0 || low < 0 || high * 16 + low == 0)
                        return std::nullopt;
                    decoded[p] += static_cast<char>(high * 16 + low);
                    i += 2;
                }
            }
        }
        if (decoded[0].empty())
            return std::nullopt;
        fields.emplace_back(decoded[0], decoded[1]);
    }
    return fields;
}

std::string Encode(const std::string& text, unsigned style) {
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else if (c == ' ' && (style & 1)) {
            out += '+';
        } else {
            char escape[4];
            snprintf(escape, sizeof escape, (style & 2) ? "%%%02x" : "%%%02X", c);
            out += escape;
        }
        style = style * 5 + 1;
    }
    return out;
}

std::string Join(const Fields& fields, unsigned style) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + Encode(name, style) + "=" + Encode(value, style + 1);
    return body;
}

Campaign demo;

// A vote of the program on action (of the demo campaign, or the five-recipient one added to it),
// its first, third, fourth and fifth recipient chosen.
Fields ValidVote(const CampaignItem& action) {
    Fields fields = {{"email", "Ann@Example.org"},
                     {"hon", "Dr."},
                     {"first", "Ann"},
                     {"last", "Lee"},
                     {"addr", "1 Main St"},
                     {"apt", ""},
                     {"city", "Dayton"},
                     {"state", "OH"},
                     {"zip5", "45402"},
                     {"phone", ""},
                     {"vote", "Yes"},
                     {"qnum", action.name},
                     {action.recipients[0].code, "checked"},
                     {action.recipients[2].code, "checked"},
                     {"xsub1", action.recipients[3].code},
                     {"comments", "Fix it"},
                     {"friends", "bo@example.org\r\nal@example.org\r\nBo@example.org\r\n"},
                     {"qlink", ""},
                     {"tref", "voxmain"},
                     {"lf", "1"}};
    if (action.recipients.size() > 4)
        fields.push_back({"xsub2", action.recipients[4].code});
    return fields;
}

const CampaignItem& TemplateAction(unsigned choice) {
    return demo.items[choice % 2 == 0 ? 0 : demo.items.size() - 1].item;
}

bool IsLowerAddress(const std::string& address) {
    return CheckEmailFormat(address.c_str()) == 0 &&
           std::none_of(address.begin(), address.end(),
                        [](char c) { return c >= 'A' && c <= 'Z'; });
}

// What a vote may carry, written out here: no honorific or one of the contact page's, and one of
// its state codes.
constexpr const char* KnownHonorifics[] = {"", "Mr.", "Mrs.", "Ms.", "Miss", "Dr."};
constexpr const char* KnownStates[] = {
    "AL", "AK", "AS", "AR", "AZ", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "GU", "HI",
    "ID", "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "PR",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "VI", "WA", "WV", "WI", "WY",
};

template <size_t N> bool OneOf(const std::string& value, const char* const (&set)[N]) {
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

void CheckVote(const std::string& body) {
    const std::optional<Fields> fields = ReferenceDecode(body);
    std::vector<FormField> decoded;
    std::string error;
    const bool ok = DecodeForm(body, decoded, error);
    FUZZ_CHECK(ok == fields.has_value());
    if (ok) {
        FUZZ_CHECK(decoded.size() == fields->size());
        for (size_t i = 0; i < decoded.size(); ++i)
            FUZZ_CHECK(decoded[i].name == (*fields)[i].first &&
                       decoded[i].value == (*fields)[i].second);
    }

    const VoteIntake intake = ReadVote(body, demo);
    if (!ok) {
        FUZZ_CHECK(intake.status == IntakeStatus::Malformed);
        return;
    }
    if (intake.status == IntakeStatus::UnknownQuestion)
        FUZZ_CHECK(demo.FindAction(intake.vote.questionCode) == nullptr);
    if (intake.status != IntakeStatus::Ready)
        return;
    const VoteSubmission& vote = intake.vote;
    FUZZ_CHECK(intake.action && intake.action->item.kind == ItemKind::Action &&
               intake.action->item.name == vote.questionCode);
    FUZZ_CHECK(vote.email.size() <= 127 && IsLowerAddress(vote.email));
    FUZZ_CHECK(OneOf(vote.hon, KnownHonorifics) && OneOf(vote.state, KnownStates));
    FUZZ_CHECK(vote.vote == "Yes" || vote.vote == "No");
    for (const std::string* field :
         {&vote.first, &vote.last, &vote.addr, &vote.apt, &vote.city, &vote.zip5, &vote.phone}) {
        FUZZ_CHECK(field->size() <= 127);
        FUZZ_CHECK(std::none_of(field->begin(), field->end(),
                                [](unsigned char c) { return c < 0x20 || c == 0x7F; }));
    }
    FUZZ_CHECK(!vote.first.empty() && !vote.last.empty() && !vote.addr.empty() &&
               !vote.city.empty() && !vote.zip5.empty());
    FUZZ_CHECK(vote.comments.size() <= 5000);
    FUZZ_CHECK(vote.friends.size() <= 500);
    for (size_t i = 0; i < vote.friends.size(); ++i) {
        FUZZ_CHECK(IsLowerAddress(vote.friends[i]));
        FUZZ_CHECK(i == 0 || vote.friends[i - 1] < vote.friends[i]);
    }
    // The recipients chosen: entries 1 to 3 by their code valued "checked", 4 and 5 as the
    // values of xsub1 and xsub2.
    // The demo has no directory of offices: roles name nobody, the fixed entries stay.
    std::vector<RecipientEntry> offered;
    for (const RecipientEntry& entry : intake.action->item.recipients)
        if (!entry.IsRole())
            offered.push_back(entry);
    std::vector<size_t> expected;
    for (size_t k = 0; k < offered.size(); ++k) {
        bool chosen = false;
        for (const auto& [name, value] : *fields) {
            if (k < 3)
                chosen = chosen || (name == offered[k].code && value == "checked");
            else if (k < 5)
                chosen =
                    chosen || (name == (k == 3 ? "xsub1" : "xsub2") && value == offered[k].code);
        }
        if (chosen)
            expected.push_back(k);
    }
    FUZZ_CHECK(vote.recipients == expected);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::ifstream file(VOX_DEMO_CAMPAIGN, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    CampaignFile parsed;
    std::string error;
    if (!ParseCampaignFile(text.str(), parsed, error)) {
        fprintf(stderr, "%s: %s\n", VOX_DEMO_CAMPAIGN, error.c_str());
        abort();
    }
    int64_t id = 0;
    for (const CampaignItem& item : parsed.items)
        demo.items.push_back({++id, item});
    for (const Recipient& recipient : parsed.recipients)
        demo.directory[recipient.code] = recipient;
    if (demo.items.empty() || demo.items.front().item.recipients.size() < 4)
        abort();
    // The demo's actions have at most four recipients: one with five, for xsub2.
    CampaignItem five = demo.items.front().item;
    five.name = "five26";
    five.recipients.push_back({"EPA Region 5", parsed.recipients.back().code, false});
    demo.items.push_back({++id, five});
    // The template itself is a ready vote.
    for (unsigned choice : {0u, 1u})
        if (ReadVote(Join(ValidVote(TemplateAction(choice)), 0), demo).status !=
            IntakeStatus::Ready)
            abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned mode = data[0] % 4;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (mode == 0) { // any bytes
        CheckVote(rest);
        return 0;
    }
    if (mode == 1) { // a valid vote with more after it
        CheckVote(Join(ValidVote(TemplateAction(data[0] / 4)), data[0] / 8) + "&" + rest);
        return 0;
    }
    if (mode == 2) { // a valid vote with one field's value (or name) replaced
        if (rest.empty())
            return 0;
        Fields fields = ValidVote(TemplateAction(data[0] / 16));
        auto& field = fields[static_cast<unsigned char>(rest[0]) % fields.size()];
        (data[0] & 4 ? field.first : field.second) = rest.substr(1);
        CheckVote(Join(fields, data[0] / 8));
        return 0;
    }
    // Round trip: fields (split at zero bytes into names and values) encoded here decode back.
    Fields fields;
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t zero = rest.find('\0');; zero = rest.find('\0', start)) {
        parts.push_back(
            rest.substr(start, zero == std::string::npos ? std::string::npos : zero - start));
        if (zero == std::string::npos)
            break;
        start = zero + 1;
    }
    for (size_t i = 0; i + 1 < parts.size() && fields.size() < FormFieldMax; i += 2)
        if (!parts[i].empty())
            fields.emplace_back(parts[i], parts[i + 1]);
    std::vector<FormField> decoded;
    std::string error;
    FUZZ_CHECK(DecodeForm(Join(fields, data[0] / 4), decoded, error));
    FUZZ_CHECK(decoded.size() == fields.size());
    for (size_t i = 0; i < decoded.size(); ++i)
        FUZZ_CHECK(decoded[i].name == fields[i].first && decoded[i].value == fields[i].second);
    return 0;
}
