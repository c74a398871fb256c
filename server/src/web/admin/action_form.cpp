/*
 * Builds a CampaignItem from the posted fields and later ties the item's refusals back to the rows
 * the user filled in. Reading goes on past a refusal: each one joins ActionForm::problems, and the
 * rest of the item is still filled so the form can be drawn again. ReadRows records the row of
 * each entry it keeps, which FormFieldErrors needs to turn an entry's index back into a row.
 */
#include "web/admin/action_form.h"

#include "base/windows_1252.h"

namespace voxserver {
namespace {

const std::string* Find(const std::vector<FormField>& fields, const std::string& name) {
    for (const FormField& field : fields) {
        if (field.name == name) {
            return &field.value;
        }
    }
    return nullptr;
}

// The field's value in windows-1252; a character the program cannot show is refused there.
std::string Text(const std::vector<FormField>& fields, const std::string& name,
                 std::vector<FieldError>& problems) {
    // A missing field and a refused one both give an empty string; the entry in problems tells
    // them apart.
    const std::string* value = Find(fields, name);
    std::string bytes;
    if (value && !Utf8ToWindows1252(*value, bytes)) {
        problems.push_back({name, "a character here is not one the program can show (its "
                                  "texts are windows-1252)"});
        return "";
    }
    return bytes;
}

// Line breaks as the program shows them, CR LF, however the browser sent them.
std::string CrLfLines(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        // An LF without a CR before it gets one, so "a\nb\r\nc" becomes "a\r\nb\r\nc"; the i == 0
        // test keeps text[i - 1] inside the string.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            lines += '\r';
        }
        lines += text[i];
    }
    return lines;
}

void ReadRows(const std::vector<FormField>& fields, ActionForm& form) {
    for (size_t row = 1; row <= RecipientRows; ++row) {
        std::string n = std::to_string(row);
        RecipientEntry entry{Text(fields, "caption" + n, form.problems),
                             Text(fields, "code" + n, form.problems),
                             Find(fields, "checked" + n) != nullptr};
        // A row with just its box ticked counts as empty too.
        if (entry.caption.empty() && entry.code.empty()) {
            continue;
        }
        if (entry.IsRole() && !entry.caption.empty()) {
            form.problems.push_back(
                {RowField(row), "a role takes no caption: each of its offices shows its own name"});
        }
        // Both vectors grow together, so rowOfEntry[k] belongs to recipients[k]: with rows 1 and 3
        // filled it holds 1, 3.
        form.item.recipients.push_back(std::move(entry));
        form.rowOfEntry.push_back(row);
    }
}

} // namespace

std::string RowField(size_t row) {
    return "row" + std::to_string(row);
}

ActionForm ReadActionForm(const std::vector<FormField>& fields) {
    ActionForm form;
    CampaignItem& item = form.item;
    const std::string* kind = Find(fields, "kind");
    if (kind && !ParseKind(*kind, item.kind)) {
        form.problems.push_back({"kind", "the kind is action, message, weblink or forwardlink"});
    }
    item.name = Text(fields, "name", form.problems);
    item.title = Text(fields, "title", form.problems);
    item.text = CrLfLines(Text(fields, "text", form.problems));
    item.link = Text(fields, "link", form.problems);
    item.subject = Text(fields, "subject", form.problems);
    // A browser leaves an unticked box out of the form, so presence decides and the value is not
    // read.
    item.confirm = Find(fields, "confirm") != nullptr;
    ReadRows(fields, form);
    return form;
}

std::vector<FieldError> FormFieldErrors(const ActionForm& form,
                                        const std::vector<FieldError>& itemErrors) {
    std::vector<FieldError> errors = form.problems;
    for (const FieldError& error : itemErrors) {
        FieldError shown = error;
        for (size_t k = 0; k < form.rowOfEntry.size(); ++k) {
            // With rows 1 and 3 filled, a refusal of entry k = 1 is shown at "row3".
            if (error.field == RecipientField(k)) {
                shown.field = RowField(form.rowOfEntry[k]);
            }
        }
        if (error.field == "recipients") {
            shown.field = RowField(form.rowOfEntry.empty() ? 1 : form.rowOfEntry.front());
        }
        errors.push_back(shown);
    }
    return errors;
}

} // namespace voxserver
