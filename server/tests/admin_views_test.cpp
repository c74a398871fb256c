// The administration pages' templates with their views' data: each template is valid, and what
// staff or a file typed (script included) comes back escaped wherever a page shows it.
#include <gtest/gtest.h>

#include "campaign/campaign_store.h"
#include "test_server.h"
#include "web/admin/action_form.h"
#include "web/admin/action_views.h"
#include "web/admin/directory_views.h"
#include "web/admin/release_views.h"
#include "web/admin/tally_views.h"

namespace voxserver {
namespace {

// Holds all five characters that matter in HTML: both angle brackets, both quotes and the
// ampersand. It must begin with "<script", which Render searches for.
constexpr char Script[] = "<script>alert(1)</script>\"'&";
// What the template library writes for Script. It uses &apos; for the single quote, where
// HtmlEscape of the public pages writes &#39;, so the two are not interchangeable in these checks.
constexpr char Escaped[] = "&lt;script&gt;alert(1)&lt;/script&gt;&quot;&apos;&amp;";

// Each page under test passes through here, so each is checked for a template that parses and for
// unescaped script. The search stops at "<script" and would also catch a tag with attributes; a
// template with a script element of its own would fail it.
std::string Render(const char* name, const mustache::data& view) {
    mustache::mustache page(
        ReadText(std::string(VOX_ADMIN_TEMPLATES_DIR "/") + name + ".mustache"));
    // Not fatal: the test goes on with whatever was rendered, and the message names the template
    // and its error.
    EXPECT_TRUE(page.is_valid()) << name << ": " << page.error_message();
    std::string html = page.render(view);
    EXPECT_EQ(html.find("<script"), std::string::npos) << name << " shows script unescaped";
    return html;
}

TEST(AdminViews, TheActionFormShowsWhatWasTypedEscapedAndEachRefusalAtItsField) {
    ActionFormState state;
    state.item.name = Script;
    state.item.title = Script;
    state.item.text = std::string(Script) + "\r\nsecond line";
    // Caption and code both carry the script, as both are typed into the form.
    state.item.recipients = {{Script, Script, true}};
    // One error belongs to a single field and the other to a recipient row; the form shows the two
    // in different ways.
    state.errors = {{"title", Script}, {"row1", "the caption is wrong"}};
    std::string html = Render("action_edit", ActionFormView(state));
    EXPECT_NE(html.find("value=\"" + std::string(Escaped) + "\""), std::string::npos) << html;
    EXPECT_NE(html.find("<span class=\"field-error\" id=\"e-title\">" + std::string(Escaped)),
              std::string::npos)
        << html;
    // A row has one error text for its fields together, under the row's id.
    EXPECT_NE(html.find("<span class=\"field-error\" id=\"e-row1\">the caption is wrong"),
              std::string::npos)
        << html;
    // The summary at the top links to a field that can take the focus. For a row that is its
    // caption, f-caption1 for row1.
    EXPECT_NE(html.find("<a href=\"#f-caption1\">Recipient row 1: the caption is wrong</a>"),
              std::string::npos)
        << html;
    // The field in error says so to a screen reader.
    EXPECT_NE(html.find("id=\"f-title\" name=\"title\" value=\"" + std::string(Escaped) +
                        "\" size=\"60\" aria-invalid=\"true\" aria-describedby=\"e-title\""),
              std::string::npos)
        << html;
}

TEST(AdminViews, ListsAndPreviewsEscapeWhatTheyShow) {
    std::vector<ListedItem> items = {{1, Script, "action", Script, 1, 3},
                                     {2, "b", "message", Script, 0, 0}};
    Campaign campaign;
    mustache::data list = ActionListView(items, campaign);
    list.set("notice", Script);
    // Mustache leaves out a section whose value is false, so only the notice is rendered and the
    // script has to appear through that or the items.
    list.set("problem", false);
    EXPECT_NE(Render("actions", list).find(Escaped), std::string::npos);

    ActionFormState state;
    state.isNew = false;
    state.item.name = "a1";
    state.item.title = Script;
    state.item.text = Script;
    state.item.recipients = {{Script, "sen1", true}};
    mustache::data form = ActionFormView(state);
    // The office directory is empty. The entry has a plain code, not a role in braces, so its
    // typed caption is what the preview shows.
    AddPreview(form, state.item, OfficeDirectory(), {}, "");
    std::string html = Render("action_edit", form);
    // "[x]" stands for an entry ticked by default, the true in the recipient above.
    EXPECT_NE(html.find("<li>[x] " + std::string(Escaped) + "</li>"), std::string::npos) << html;

    ImportOutcome refused;
    refused.error = "x";
    // The texts of the refusal come from the uploaded file, so the script is put in each of them;
    // the 4 is the line number looked for below.
    refused.refusal = {Script, 4, Script, Script};
    mustache::data directory = DirectoryView(1, 2);
    AddImportOutcome(directory, Imported::Offices, Script, refused, "", "");
    html = Render("directory", directory);
    EXPECT_NE(html.find("<dd id=\"refusal-line\">4</dd>"), std::string::npos) << html;
    EXPECT_NE(html.find("<dd id=\"refusal-field\">" + std::string(Escaped)), std::string::npos);

    mustache::data releases = ReleasesView({{Script, "2027-01-03T10:00:00Z", "", 9, Script, true}});
    EXPECT_NE(Render("releases", releases).find(Escaped), std::string::npos);

    PublishedTallies tallies;
    // The question's only state row repeats its totals, 12 and 3, so the figures agree with each
    // other. The script sits in the question's text.
    tallies.questions.push_back({"q1", Script, true, 12, 3, {{"IL", 12, 3}}, false, 0, 0});
    EXPECT_NE(Render("tallies", TalliesView(tallies, 10, true)).find(Escaped), std::string::npos);
}

} // namespace
} // namespace voxserver
