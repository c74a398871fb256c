// Campaign files of any bytes. The promises: a file accepted holds only what the program can
// take (every item and recipient valid, widths within the program's fields, names unique), and
// written out again by a writer of its own here, it reads back to the same campaign.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "campaign/campaign.h"
#include "fuzz_check.h"

using namespace voxserver;

namespace {

// A value on one line: its line breaks written as "\n".
std::string Escaped(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            out += "\\n";
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

// A value that a "key = value" line can hold: the line's blanks around it are not part of it.
// (A continuation joined to an empty value begins with a blank; such a value is left out of the
// round trip.)
bool Writable(const std::string& value) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    return value.empty() || (!blank(value.front()) && !blank(value.back()));
}

bool Writable(const CampaignFile& campaign) {
    for (const Recipient& recipient : campaign.recipients)
        if (!Writable(recipient.name) || !Writable(recipient.address))
            return false;
    for (const CampaignItem& item : campaign.items) {
        if (!Writable(item.title) || !Writable(item.text) || !Writable(item.link) ||
            !Writable(item.subject))
            return false;
        for (const RecipientEntry& entry : item.recipients)
            if (!Writable(entry.caption))
                return false;
    }
    return true;
}

std::string Written(const CampaignFile& campaign) {
    std::string file = "# written back\n";
    for (const Recipient& recipient : campaign.recipients)
        file += "[recipient " + recipient.code + "]\nname = " + Escaped(recipient.name) +
                "\naddress = " + Escaped(recipient.address) + "\n\n";
    for (const CampaignItem& item : campaign.items) {
        file += std::string("[") + KindName(item.kind) + " " + item.name + "]\n";
        file += "title = " + Escaped(item.title) + "\n";
        file += "text = " + Escaped(item.text) + "\n";
        file += "link = " + Escaped(item.link) + "\n";
        file += "subject = " + Escaped(item.subject) + "\n";
        for (const RecipientEntry& entry : item.recipients)
            file += "recipient = " + Escaped(entry.caption) + "~" + entry.code + "~" +
                    (entry.checked ? "1" : "0") + "\n";
        file += "\n";
    }
    return file;
}

// Reports the first difference, so that a failing input says what did not read back.
bool Differs(const char* what, const std::string& a, const std::string& b) {
    if (a == b)
        return false;
    fprintf(stderr, "%s differs: \"%s\" read back as \"%s\"\n", what, a.c_str(), b.c_str());
    return true;
}

bool Same(const CampaignFile& a, const CampaignFile& b) {
    if (Differs("recipient count", std::to_string(a.recipients.size()),
                std::to_string(b.recipients.size())) ||
        Differs("item count", std::to_string(a.items.size()), std::to_string(b.items.size())))
        return false;
    for (size_t i = 0; i < a.recipients.size(); ++i) {
        const Recipient &x = a.recipients[i], &y = b.recipients[i];
        if (Differs("code", x.code, y.code) || Differs("name", x.name, y.name) ||
            Differs("address", x.address, y.address))
            return false;
    }
    for (size_t i = 0; i < a.items.size(); ++i) {
        const CampaignItem &x = a.items[i], &y = b.items[i];
        if (Differs("item", x.name, y.name) ||
            Differs("kind", KindName(x.kind), KindName(y.kind)) ||
            Differs("title", x.title, y.title) || Differs("text", x.text, y.text) ||
            Differs("link", x.link, y.link) || Differs("subject", x.subject, y.subject) ||
            Differs("entries", std::to_string(x.recipients.size()),
                    std::to_string(y.recipients.size())))
            return false;
        for (size_t k = 0; k < x.recipients.size(); ++k)
            if (Differs("caption", x.recipients[k].caption, y.recipients[k].caption) ||
                Differs("code", x.recipients[k].code, y.recipients[k].code) ||
                Differs("state", x.recipients[k].checked ? "1" : "0",
                        y.recipients[k].checked ? "1" : "0"))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CampaignFile campaign;
    std::string error;
    if (!ParseCampaignFile(text, campaign, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    std::set<std::string> names;
    for (const Recipient& recipient : campaign.recipients)
        FUZZ_CHECK(ValidateRecipient(recipient, error));
    for (const CampaignItem& item : campaign.items) {
        FUZZ_CHECK(names.insert(item.name).second);
        FUZZ_CHECK(ValidateItem(item, nullptr, error));
        FUZZ_CHECK(item.Code().size() < sizeof(ActionSlot::QuestionCode));
        FUZZ_CHECK(item.title.size() < sizeof(ActionSlot::Title));
        FUZZ_CHECK(item.text.size() < sizeof(ActionSlot::Text));
        FUZZ_CHECK(item.link.size() < sizeof(ActionSlot::Link));
        FUZZ_CHECK(item.recipients.size() <= RecipientTotal);
        for (const RecipientEntry& entry : item.recipients)
            FUZZ_CHECK(FeedEntry(entry).size() < sizeof(ActionSlot::Recipients[0]));
    }

    if (!Writable(campaign))
        return 0;
    CampaignFile again;
    std::string problem;
    const std::string written = Written(campaign);
    FUZZ_CHECK(ParseCampaignFile(written, again, problem));
    FUZZ_CHECK(Same(campaign, again));
    return 0;
}
