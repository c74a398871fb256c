/*
 * Turns items, refusals and previews into the nested mustache data that the action templates read.
 * ActionListView joins the stored list with a feed built on the spot, so that each published row
 * can say whether the feed carries it. ActionFormView gives each refusal twice, beside its control
 * through ErrorAt and in a summary through ErrorList, so both depend on the same field names.
 * AddPreview adds to a view that already exists and is called after it. Item texts pass through
 * Shown on their way into the data, and a new text should do the same.
 */
#include "web/admin/action_views.h"

#include <array>

#include "campaign/action_preview.h"
#include "campaign/feed_builder.h"
#include "campaign/recipient_match.h"
#include "web/admin/action_form.h"

namespace voxserver {
namespace {

// One text control of the form. The name is at once the posted field's name, the key of its
// refusals and, after "f-", the id of its control, so a change must be made in ReadActionForm too.
struct FormFieldLabel {
    const char* name;
    const char* label;
    const char* hint;
    bool multiline;
};

// The item's text fields, in the form's order.
constexpr std::array<FormFieldLabel, 5> TextFields = {{
    {"name", "Name", "An action's question code: 1 to 15 letters, digits, '-' or '_'", false},
    {"title", "Title", "One line of at most 255 characters", false},
    {"text", "Text", "The question, at most 1,663 characters", true},
    {"link", "Link", "An http:// or https:// address (a web link's page)", false},
    {"subject", "Subject of the forwarded messages", "", false},
}};

// These words are posted back and read by ParseKind, and must equal what KindName returns, or
// KindList marks no option as selected.
constexpr const char* Kinds[] = {"action", "message", "weblink", "forwardlink"};

std::string LabelOf(const std::string& field) {
    for (const FormFieldLabel& known : TextFields) {
        if (field == known.name) {
            return known.label;
        }
    }
    // Any name that begins with "row" is taken for a recipient row, so no other field may begin
    // that way. "row2" becomes "Recipient row 2"; a name known nowhere here is shown as it stands.
    if (field.starts_with("row")) {
        return "Recipient row " + field.substr(3);
    }
    return field == "confirm" ? "Confirmation" : field == "kind" ? "Kind" : field;
}

// The form's id of the control a field's refusal points at.
std::string ControlOf(const std::string& field) {
    // A row's refusal points at its caption, the row's first control: "row2" gives "f-caption2",
    // while "title" gives "f-title".
    return field.starts_with("row") ? "f-caption" + field.substr(3) : "f-" + field;
}

// Gives the first refusal of the field, or "" when it has none. Further refusals of the same field
// appear in the summary from ErrorList.
std::string ErrorAt(const std::vector<FieldError>& errors, const std::string& field) {
    for (const FieldError& error : errors) {
        if (error.field == field) {
            return error.message;
        }
    }
    return "";
}

mustache::data ErrorList(const std::vector<FieldError>& errors) {
    mustache::data list{mustache::data::type::list};
    for (const FieldError& error : errors) {
        mustache::data entry;
        entry.set("id", ControlOf(error.field));
        entry.set("label", LabelOf(error.field));
        entry.set("message", Shown(error.message));
        list.push_back(entry);
    }
    return list;
}

mustache::data TextFieldList(const ActionFormState& state) {
    const CampaignItem& item = state.item;
    // Matched to TextFields by index, so the two must keep the same order and length; a field
    // added there alone would make the loop read past the end of this array.
    const std::string* values[] = {&item.name, &item.title, &item.text, &item.link, &item.subject};
    mustache::data list{mustache::data::type::list};
    for (size_t k = 0; k < TextFields.size(); ++k) {
        if (k == 0 && !state.isNew) {
            continue; // an item keeps its name
        }
        mustache::data field;
        field.set("name", TextFields[k].name);
        field.set("label", TextFields[k].label);
        field.set("hint", Optional(TextFields[k].hint));
        field.set("multiline", TextFields[k].multiline);
        field.set("value", Shown(*values[k]));
        field.set("error", Optional(Shown(ErrorAt(state.errors, TextFields[k].name))));
        list.push_back(field);
    }
    return list;
}

mustache::data RowList(const ActionFormState& state) {
    mustache::data list{mustache::data::type::list};
    const std::vector<RecipientEntry>& entries = state.item.recipients;
    for (size_t row = 1; row <= RecipientRows; ++row) {
        // The form has a fixed number of rows, so those beyond the item's entries are drawn blank.
        RecipientEntry entry = row <= entries.size() ? entries[row - 1] : RecipientEntry{};
        mustache::data shown;
        shown.set("row", std::to_string(row));
        shown.set("caption", Shown(entry.caption));
        shown.set("code", Shown(entry.code));
        shown.set("checked", entry.checked);
        shown.set("error", Optional(Shown(ErrorAt(state.errors, RowField(row)))));
        list.push_back(shown);
    }
    return list;
}

mustache::data KindList(ItemKind chosen) {
    mustache::data list{mustache::data::type::list};
    for (const char* kind : Kinds) {
        mustache::data option;
        option.set("value", kind);
        // The std::string makes this a comparison of the words and not of two pointers.
        option.set("selected", std::string(KindName(chosen)) == kind);
        list.push_back(option);
    }
    return list;
}

// The feed's word for a published item: carried, or why it waits.
std::string FeedStateOf(const BuiltFeed& feed, const std::string& name) {
    for (const FeedPlacement& placement : feed.placements) {
        if (placement.name == name) {
            return placement.wait == FeedWait::Carried ? "carried" : FeedWaitReason(placement);
        }
    }
    // The feed has no placement for this name, so the row shows no state.
    return "";
}

mustache::data ListedRow(const ListedItem& item) {
    mustache::data row;
    row.set("position", std::to_string(item.position));
    row.set("kind", item.kind);
    row.set("name", Shown(item.name));
    row.set("title", Shown(item.title));
    row.set("votes", std::to_string(item.votes));
    return row;
}

} // namespace

mustache::data ActionListView(const std::vector<ListedItem>& items, const Campaign& campaign) {
    // The list is for no particular voter, so the feed is built with the offices unknown.
    BuiltFeed feed = BuildFeed(TailorCampaign(campaign, OfficeDirectory::Unknown), false, 0);
    mustache::data published{mustache::data::type::list};
    mustache::data waiting{mustache::data::type::list};
    size_t count = 0, shown = 0;
    // The published items are counted first because canMoveDown needs the total. With three of
    // them, the first has shown = 0 and can move down but not up; the last has shown = 2, and 2 +
    // 1 < 3 fails, so it can move up but not down.
    for (const ListedItem& item : items) {
        count += item.position != 0;
    }
    for (const ListedItem& item : items) {
        mustache::data row = ListedRow(item);
        if (item.position == 0) {
            waiting.push_back(row);
            continue;
        }
        row.set("feedState", Shown(FeedStateOf(feed, item.name)));
        row.set("canMoveUp", shown > 0);
        row.set("canMoveDown", shown + 1 < count);
        published.push_back(row);
        ++shown;
    }
    mustache::data view;
    view.set("published", published);
    view.set("hasPublished", count > 0);
    view.set("waiting", waiting);
    view.set("hasWaiting", count < items.size());
    mustache::data figures;
    // These figures describe the loaded campaign and the feed built from it, while hasPublished
    // and the rows follow the stored list.
    figures.set("carried", std::to_string(feed.slots));
    figures.set("published", std::to_string(campaign.items.size()));
    figures.set("bytes", std::to_string(feed.bytes.size()));
    figures.set("budget", std::to_string(FeedBodyBudget));
    view.set("feed", figures);
    return view;
}

mustache::data ActionFormView(const ActionFormState& state) {
    const CampaignItem& item = state.item;
    mustache::data view;
    std::string kind = KindName(item.kind);
    view.set("isNew", state.isNew);
    view.set("formAction", state.isNew ? "/actions/new" : "/actions/edit");
    view.set("kind", kind);
    view.set("kinds", KindList(item.kind));
    // Set apart from the fields because TextFieldList leaves the name out when an existing item is
    // edited.
    view.set("name", Shown(item.name));
    view.set("published", state.position != 0);
    view.set("position", std::to_string(state.position));
    view.set("fields", TextFieldList(state));
    view.set("confirm", item.confirm);
    // The confirmation is a box outside TextFields, so its refusal is looked up here.
    view.set("confirmError", Optional(Shown(ErrorAt(state.errors, "confirm"))));
    view.set("rows", RowList(state));
    view.set("hasErrors", !state.errors.empty());
    view.set("errorCount", std::to_string(state.errors.size()));
    view.set("errors", ErrorList(state.errors));
    view.set("problem", Optional(Shown(state.generalError)));
    return view;
}

void AddPreview(mustache::data& view, const CampaignItem& item, const OfficeDirectory& offices,
                const std::vector<std::string>& states, const std::string& zip5) {
    mustache::data previews{mustache::data::type::list};
    for (const PreviewBoxes& preview : PreviewRecipients(item, offices, states, zip5)) {
        mustache::data page;
        page.set("state", Optional(preview.state));
        page.set("zip", zip5);
        page.set("title", Shown(item.title));
        mustache::data lines{mustache::data::type::list};
        std::string_view text = item.text;
        // Splits at CR LF. In "Hi\r\nBye" the first end is 2 and at becomes 4; the second search
        // finds nothing, min makes end 7, the length, and at = 9 ends the loop. Without min, npos
        // + 2 would wrap round to 1 and the loop would not end. Because of <=, an empty text gives
        // one empty line, and a text ending in CR LF gives an empty last line.
        for (size_t at = 0; at <= text.size();) {
            size_t end = std::min(text.find("\r\n", at), text.size());
            lines.push_back(mustache::data("line", Shown(text.substr(at, end - at))));
            at = end + 2;
        }
        page.set("lines", lines);
        mustache::data boxes{mustache::data::type::list};
        for (const RecipientEntry& box : preview.boxes) {
            mustache::data shown;
            shown.set("caption", Shown(box.caption));
            shown.set("checked", box.checked);
            boxes.push_back(shown);
        }
        page.set("boxes", boxes);
        std::string leftOut;
        // Codes that got no box are joined for one sentence: A and B give "A, B".
        for (const std::string& code : preview.withoutBox) {
            leftOut += (leftOut.empty() ? "" : ", ") + code;
        }
        page.set("hasLeftOut", !leftOut.empty());
        page.set("leftOut", Shown(leftOut));
        previews.push_back(page);
    }
    view.set("previews", previews);
}

} // namespace voxserver
