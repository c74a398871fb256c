// The form of an action or message on the administration pages: read into an item, the
// browser's UTF-8 turned into the program's windows-1252, and each refusal tied to the form's
// own field.
#pragma once
#include <string>
#include <vector>

#include "base/form_body.h"
#include "campaign/campaign.h"

namespace voxserver {

// The form's recipient rows; an empty row is skipped.
inline constexpr size_t RecipientRows = RecipientsPerAction;

struct ActionForm {
    CampaignItem item;
    // Refusals found reading the form, by the form's field names ("title", "row2", ...).
    std::vector<FieldError> problems;
    // For each recipient entry of item, the form's row it came from (1 to RecipientRows).
    std::vector<size_t> rowOfEntry;
};

// Reads kind, name, title, text, link, subject, confirm and the rows' caption1, code1, checked1
// ... caption5, code5, checked5. A row whose code is a role ("{house}") takes no caption.
ActionForm ReadActionForm(const std::vector<FormField>& fields);
// The item's refusals (CheckItemFields) as the form's fields: "recipientN" as "rowM", "recipients"
// at the first row; problems found reading come first.
std::vector<FieldError> FormFieldErrors(const ActionForm& form,
                                        const std::vector<FieldError>& itemErrors);
// "row3" for row 3.
std::string RowField(size_t row);

} // namespace voxserver
