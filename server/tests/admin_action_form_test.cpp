// The action form of the administration pages: what the browser sends read into an item, and
// each refusal shown at the form's own field.
#include <gtest/gtest.h>

#include "web/admin/action_form.h"

namespace voxserver {
namespace {

// Row 1 is filled, row 2 is sent with both fields empty, and row 3 has only a code. The item
// therefore gets two entries, and the form must remember which rows they came from.
TEST(ActionForm, ReadsTheFieldsAndSkipsEmptyRows) {
    ActionForm form = ReadActionForm({{"kind", "action"},
                                      {"name", "road27"},
                                      {"title", "Caf\xC3\xA9 hours"},
                                      {"text", "one\ntwo\r\nthree"},
                                      {"caption1", "Senator Jane Roe"},
                                      {"code1", "sen1"},
                                      {"checked1", "on"},
                                      {"caption2", ""},
                                      {"code2", ""},
                                      {"code3", "{house}"},
                                      {"confirm", "on"}});
    EXPECT_TRUE(form.problems.empty());
    // The browser's two UTF-8 bytes C3 A9 become the single byte E9.
    EXPECT_EQ(form.item.title, "Caf\xE9 hours") << "stored in the program's windows-1252";
    // A bare LF gains its CR, while the CR LF already there is not doubled.
    EXPECT_EQ(form.item.text, "one\r\ntwo\r\nthree");
    EXPECT_TRUE(form.item.confirm);
    ASSERT_EQ(form.item.recipients.size(), 2u);
    EXPECT_TRUE(form.item.recipients[0].checked);
    EXPECT_EQ(form.item.recipients[1].code, "{house}");
    EXPECT_FALSE(form.item.recipients[1].checked);
    // The index is the entry's place in the item, the value its row counted from 1: entry 0 came
    // from row 1, entry 1 from row 3.
    EXPECT_EQ(form.rowOfEntry, (std::vector<size_t>{1, 3}));

    // The item's refusals move to the rows the entries came from.
    std::vector<FieldError> shown =
        FormFieldErrors(form, {{"title", "t"}, {"recipient2", "r"}, {"recipients", "five"}});
    // "recipient2" is the second entry and so lands on row 3. "recipients" concerns the whole list
    // and is shown at the first row, and "title" keeps its name.
    EXPECT_EQ(shown, (std::vector<FieldError>{{"title", "t"}, {"row3", "r"}, {"row1", "five"}}));
}

TEST(ActionForm, RefusesWhatTheFormAloneCanGetWrong) {
    ActionForm form = ReadActionForm({{"kind", "petition"},
                                      {"name", "x"},
                                      {"title", "Snow \xE2\x98\x83"},
                                      {"caption2", "Your representative"},
                                      {"code2", "{house}"}});
    // The snowman is valid UTF-8 but has no place in windows-1252. The refusal names row 2, where
    // the entry was typed, although it is the first entry filled in.
    EXPECT_EQ(form.problems,
              (std::vector<FieldError>{
                  {"kind", "the kind is action, message, weblink or forwardlink"},
                  {"title", "a character here is not one the program can show (its texts are "
                            "windows-1252)"},
                  {"row2", "a role takes no caption: each of its offices shows its own name"}}));
}

} // namespace
} // namespace voxserver
