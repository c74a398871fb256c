// What each page paints: the window's client area is read back and compared, pixel by pixel
// outside the child controls, with a rendering made here from the page tables (fonts,
// rectangles, texts, word wrap without clipping, black on the lightened button face, the frame
// and the rights line). A screenshot of each page goes to the test output.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "window/commands.h"
#include "window/menu_items.h"
#include "actions/actions_menu.h"
#include "model/action_slots.h"
#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "shell_fixture.h"
#include "support/window_driver.h"

namespace {

// Paints each page a second time with plain GDI calls and compares the two pictures. A test brings
// the window to a page through ShowInfo, ChooseFromTheMenu or a command, then hands ExpectPainted
// a list of Text entries and the control ids it expects. ExpectPainted forces a repaint, copies
// the window into one Canvas, lets Render draw the list into another and counts the differences
// with Compare. Fonts, rectangles and colours are repeated here, so a deliberate layout change
// must be made here as well. FontRole indexes the table in MakeFont, so both must keep the same
// order.
enum FontRole { Heading, Body, Label, Banner };

// One DrawTextA call. Box is left, top, right, bottom in client coordinates. Render draws a
// null-terminated string, so Content ends at its first null character.
struct Text {
    FontRole Font;
    RECT Box;
    std::string Content;
};

// A 32-bit top-down surface of the client area's size.
class Canvas {
  public:
    // Creates the DC, the bitmap and the selection that the destructor undoes. The screen DC is
    // needed only as a model and is released at once.
    Canvas(int width, int height) : width_(width), height_(height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height makes row 0 the top row, so At can use y * width + x. Rows of 32-bit
        // pixels need no padding, so the width is also the row length.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        // bits_ points into memory that belongs to the bitmap and is valid only until the bitmap
        // is deleted.
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_),
                                   nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        // The order matters: the bitmap has to leave the DC before it can be deleted, and the DC
        // goes last.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would hold the same handles and delete them a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC Dc() const { return dc_; }
    uint32_t At(int x, int y) const {
        // GDI may hold drawing calls back in a batch. Without the flush the memory could still
        // show the state before the last of them.
        GdiFlush();
        // The top byte of a 32-bit pixel carries no colour and may differ between the two
        // surfaces, so it is masked off. Coordinates are not checked and must lie inside the
        // canvas.
        return bits_[y * width_ + x] & 0xFFFFFF;
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

  private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
    uint32_t* bits_ = nullptr;
};

// Works the colour out from the system setting at each call instead of asking the program for its
// brush. A face of 240 per channel gives (255 + 240) / 2 = 247.
COLORREF Background() {
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    return RGB((255 + GetRValue(face)) / 2, (255 + GetGValue(face)) / 2,
               (255 + GetBValue(face)) / 2);
}

// The caller owns the font and must delete it once it is no longer selected. Body and Label have
// equal rows but keep separate roles, as in the window.
HFONT MakeFont(FontRole role) {
    struct Attributes {
        int Height, Width, Weight;
    };
    const Attributes table[] = {{18, 8, 700}, {15, 6, 500}, {15, 6, 500}, {12, 5, 400}};
    const Attributes& font = table[role];
    return CreateFontA(font.Height, font.Width, 0, 0, font.Weight, 0, 0, 0, 0, 0, 0, 1, 0,
                       "verdana");
}

// The page as it should look: background, frame, the texts, the rights line.
void Render(const Canvas& canvas, const std::vector<Text>& texts) {
    HDC dc = canvas.Dc();
    // Drawn from back to front: the background, then the frame, then the texts, so each layer
    // covers the one before it.
    HBRUSH brush = CreateSolidBrush(Background());
    RECT all{0, 0, canvas.Width(), canvas.Height()};
    FillRect(dc, &all, brush);
    DeleteObject(brush);

    struct Piece {
        int Resource, X, Y, Width, Height;
    };
    // The side pieces reach from 8 to 426, and the bottom piece, drawn last, covers them from 420
    // on. In another order the lower corners would look different.
    const Piece frame[] = {
        {1000, 0, 8, 8, 418}, {1001, 0, 0, 616, 8}, {1002, 608, 8, 8, 418}, {1003, 0, 420, 616, 8}};
    HDC memory = CreateCompatibleDC(dc);
    for (const Piece& piece : frame) {
        HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(piece.Resource));
        // A resource that cannot be loaded leaves plain background in its place, which then has to
        // match what the window shows.
        if (!bitmap)
            continue;
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(dc, piece.X, piece.Y, piece.Width, piece.Height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);

    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, Background());
    // Opaque text fills its cells with the background colour, so where two texts overlap the later
    // one wins. The order of the list is therefore part of the expectation.
    SetBkMode(dc, OPAQUE);
    std::vector<Text> all_texts = texts;
    // The rights line is on every page, so it is added here and not in the tests' lists. It comes
    // last.
    all_texts.push_back({Banner, {23, 404, 590, 418}, RightsLine});
    for (const Text& text : all_texts) {
        HFONT font = MakeFont(text.Font);
        HGDIOBJ previous = SelectObject(dc, font);
        // A copy, because DrawTextA takes a rectangle it may change.
        RECT box = text.Box;
        // Without clipping, a text may run on below its rectangle, so left, top and width decide
        // the layout. Prefix handling stays on: a single "&" would underline the next character
        // instead of being drawn.
        DrawTextA(dc, text.Content.c_str(), -1, &box, DT_WORDBREAK | DT_NOCLIP);
        SelectObject(dc, previous);
        DeleteObject(font);
    }
}

// Differences between what the window shows and the rendering, outside the controls the page is
// meant to have (any other control is a difference).
struct Comparison {
    int Differences = 0;
    POINT First{-1, -1};
};
// Both canvases must have the same size, since shown's width and height drive the reads from both.
// Controls with other ids are not masked, so an unexpected one also counts as differing pixels.
Comparison Compare(const Canvas& shown, const Canvas& expected, const std::vector<int>& ids) {
    std::vector<RECT> controls;
    for (const ControlInfo& control : ChildControls())
        if (std::find(ids.begin(), ids.end(), control.Id) != ids.end())
            controls.push_back(control.Rect);
    Comparison result;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x) {
            POINT point{x, y};
            bool covered = false;
            // PtInRect takes in the left and top edges and leaves out right and bottom, so exactly
            // the control's own pixels are skipped.
            for (const RECT& rect : controls)
                covered = covered || PtInRect(&rect, point);
            if (covered || shown.At(x, y) == expected.At(x, y))
                continue;
            // The counter is tested before it grows, so First keeps the first difference in
            // reading order: topmost row, then leftmost.
            if (result.Differences++ == 0)
                result.First = point;
        }
    return result;
}

// Keeps the order and any duplicates of ChildControls. ExpectPainted compares with ==, so the
// lists of expected ids must follow the same order.
std::vector<int> ChildIds() {
    std::vector<int> ids;
    for (const ControlInfo& control : ChildControls())
        ids.push_back(control.Id);
    return ids;
}

// The controls of each page, by id in ascending order; each edit's hidden label that names it for
// a screen reader has the id 0x7000 + the edit's id.
const std::vector<int> ContactControls = {
    201,          202,          203,          204,          205,          206,
    208,          209,          211,          212,          213,          214,
    215,          221,          222,          223,          501,          2001,
    0x7000 + 201, 0x7000 + 202, 0x7000 + 203, 0x7000 + 204, 0x7000 + 205, 0x7000 + 206,
    0x7000 + 208, 0x7000 + 209, 0x7000 + 2001};
// The action page without recipient boxes: submit, comments, friends, yes, no, the activist list,
// and the labels of the comments and friends boxes.
const std::vector<int> ActionControls = {1, 2, 6, 12, 13, 501, 0x7000 + 2, 0x7000 + 6};
// With the boxes of the first two recipients (7 and 8).
const std::vector<int> ActionControlsWithTwoRecipients = {1,  2,  6,   7,          8,
                                                          12, 13, 501, 0x7000 + 2, 0x7000 + 6};

class PaintingTest : public ShellTest {
  protected:
    // Replaces ShellTest::SetUp, so the base version does not run for these tests.
    void SetUp() override {}
    // Without a recorded activist this ends on the contact page, or on the installation page if
    // InstallMode was set before. Timer 55 is stopped so that the welcome cannot come up during a
    // comparison.
    void OpenShown() {
        ASSERT_NE(Open(), nullptr);
        KillTimer(window, 55);
        ShowWindow(window, SW_SHOWNORMAL);
    }
    // Repaints the window and checks it against the texts; saves a screenshot as name.
    // Only the controls given are left out of the comparison, and they must be all there is.
    void ExpectPainted(const std::vector<Text>& texts, const char* name,
                       const std::vector<int>& controls) {
        EXPECT_EQ(ChildIds(), controls) << name;
        // TRUE asks for the background to be erased as well, so nothing of the page shown before
        // can remain in the picture.
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        // UpdateWindow covers only the window itself. Pumping lets messages still waiting in the
        // queue, such as the controls' own painting, be handled before the picture is taken.
        PumpMessages(100);
        RECT client{};
        GetClientRect(window, &client);
        // Both canvases take their size from the client area, which is what Compare relies on.
        Canvas shown(client.right, client.bottom);
        HDC dc = GetDC(window);
        BitBlt(shown.Dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
        ReleaseDC(window, dc);
        Canvas expected(client.right, client.bottom);
        Render(expected, texts);
        Comparison comparison = Compare(shown, expected, controls);
        EXPECT_EQ(comparison.Differences, 0)
            << name << ": first at (" << comparison.First.x << ", " << comparison.First.y << ")";
        // EXPECT does not end the function, so the picture is saved after a mismatch too, when it
        // is needed most.
        SaveWindowPng(window, name);
    }
    // As a returning user meets it: a stored contact with its ZIP code opens the action page.
    void OpenOnTheActionPage() {
        RecordActivist("ann@example.org", "VA", "22204");
        ASSERT_NE(Open(), nullptr);
        KillTimer(window, 56); // the first feed: the test fills the slots itself
        // A recorded activist starts with the window hidden, and a hidden window has no pixels to
        // read back.
        ShowWindow(window, SW_SHOWNORMAL);
        ASSERT_EQ(pages.PageMode, PageAction);
    }
    // Picks the slot's item of the actions menu, once a feed has enabled it.
    void ChooseFromTheMenu(int slot) {
        // The slots must be filled before this call, which brings the menu items into line with
        // them.
        RefreshAllActionMenuItems();
        // State 0 means enabled. It is checked here because a command sent directly would get past
        // a grayed item.
        ASSERT_EQ(MenuItemState(GetSubMenu(GetMenu(window), 0), slot), 0u) << "item grayed";
        // The items of slots 0 to 5 have the ids 30 to 35, so slot 2 sends command 32.
        SendCommand(30 + slot);
        ASSERT_EQ(pages.PageMode, PageAction);
    }
    // Title and text must be in place before ShowPage, which shows them. snprintf cuts what does
    // not fit, and the "%s" keeps a percent sign in the text from being read as a format.
    void ShowInfo(int kind, const char* title, const char* text) {
        snprintf(pages.InfoTitle, sizeof pages.InfoTitle, "%s", title);
        snprintf(pages.InfoText, sizeof pages.InfoText, "%s", text);
        ShowPage(PageInfo, kind);
    }
};

const char HowToTitleText[] = "How to Retrieve the Current Actions Over the Internet";
// Compared by pixels with what the program paints, so wording, quotes and double spaces must stay
// exactly alike.
const char HowToBodyText[] =
    "Select \"Refresh/Enable Menu Above\" under the \"Current Priority Actions\"submenu and the "
    "top six questions should populate.  Otherwise check your connection and select \"Reset "
    "Connection\" under the \"Help\" submenu and try the Refresh/Enable again.";

// The labels are the same whether or not the page has recipient boxes. An empty title or text
// draws nothing, which is how the forward selection is described.
std::vector<Text> ActionTexts(const std::string& title, const std::string& text) {
    return {
        {Heading, {23, 18, 590, 28}, title},
        {Body, {23, 38, 578, 98}, text},
        {Label, {23, 108, 578, 133}, "Your personal comments:"},
        {Label, {23, 238, 578, 263}, "Friends emails:"},
        {Label, {23, 338, 578, 363}, "You're set to submit as:"},
        {Label, {308, 238, 578, 263}, "Recipients:"},
    };
}

// The part shared by the information pages. A test for a page with a second note appends it, so
// the note is drawn over the body where they meet.
std::vector<Text> InfoTexts(const std::string& title, const std::string& text) {
    return {{Heading, {23, 18, 590, 28}, title}, {Body, {23, 38, 578, 290}, text}};
}

const char ThanksNote[] =
    "Thank you for participating through Narvel.  If you are able to do so, won't you consider "
    "making a modest contribution now, so we can reach out to as many people as possible to "
    "empower them to speak out too?";
const char UpgradeNote[] =
    "To download the latest version of the Voxtally program, click on \"OK\" below.  You will "
    "have an opportunity to review an updated End User License Agreement (\"EULA\") before you "
    "decide whether to proceed with the installation of the new version";

} // namespace

TEST_F(PaintingTest, ContactPage) {
    OpenShown();
    ASSERT_EQ(pages.PageMode, PageContacts);
    ExpectPainted(
        {
            {Heading,
             {23, 18, 590, 28},
             "Please save your contact information for your submissions"},
            {Body, {23, 38, 578, 98}, ContactExplanation},
            {Body,
             {283, 323, 578, 383},
             "\"Add/Update\" will overwrite the highlighted entry or create a new one if the "
             "email address in the form is different.  \"Delete\" acts on the highlighted "
             "entry.  \"Clear\" just empties the form."},
            {Label, {23, 134, 223, 159}, "Email:\r\n"},
            {Label, {23, 174, 223, 199}, "First:"},
            {Label, {243, 174, 353, 199}, "Last:"},
            {Label, {23, 214, 223, 239}, "Addr:"},
            {Label, {243, 214, 353, 239}, "Apt:"},
            {Label, {363, 214, 578, 239}, "City:"},
            {Label, {23, 254, 223, 279}, "State:"},
            {Label, {243, 254, 353, 279}, "Zip5:"},
            {Label, {363, 254, 578, 279}, "Phone:"},
            {Label, {23, 338, 223, 363}, "You're set to submit as:"},
        },
        "page_contacts", ContactControls);
    // The page text is taken from the program on both sides, so the pixels would agree even after
    // its wording changed. This fixes its opening words: rfind with position 0 can match only at
    // the start.
    EXPECT_EQ(std::string(ContactExplanation)
                  .rfind("This is what will be sent to your members of Congress.", 0),
              0u);
}

TEST_F(PaintingTest, InstallationPage) {
    // Must precede OpenShown, which creates the window. Timer 55 does not run in this mode, so the
    // KillTimer there has nothing to stop.
    startup.InstallMode = 1;
    OpenShown();
    ExpectPainted({{Heading, {23, 18, 580, 47}, "VOXTALLY End User License Agreement"},
                   {Body, {23, 48, 238, 413}, InstallInvitation}},
                  "page_install", {225, 226, 227});
    EXPECT_EQ(std::string(InstallInvitation).rfind("Thank you for participating in Narvel.", 0),
              0u);
}

TEST_F(PaintingTest, ActionPageShowsTheHowToTextsBeforeAnyFeed) {
    OpenOnTheActionPage(); // no feed has arrived yet
    ASSERT_EQ(slots.SlotCount, 0);
    ExpectPainted(ActionTexts(HowToTitleText, HowToBodyText), "page_action_how_to", ActionControls);
    // The heading must also be in pages.PageTitle, not just on the screen.
    EXPECT_STREQ(pages.PageTitle, HowToTitleText);
}

namespace {
// Slot index as a feed fills it: two recipients, three entries without a box ('0').
void FillSlot(int index, const char* title, const std::string& text) {
    // Writes straight into the global slot, with no feed involved. Entries 2 to 4 are written too,
    // so nothing from an earlier use of the slot remains. Index 1 gives the code "q2026b".
    ActionSlot& slot = slots.Slot[index];
    snprintf(slot.QuestionCode, sizeof slot.QuestionCode, "q2026%c", 'a' + index);
    snprintf(slot.Title, sizeof slot.Title, "%s", title);
    snprintf(slot.Text, sizeof slot.Text, "%s", text.c_str());
    snprintf(slot.Recipients[0], sizeof slot.Recipients[0], "Your senators~sen1");
    snprintf(slot.Recipients[1], sizeof slot.Recipients[1], "Your house member~hse1");
    for (int k = 2; k < 5; ++k)
        snprintf(slot.Recipients[k], sizeof slot.Recipients[k], "0 unused~zz0");
}
} // namespace

TEST_F(PaintingTest, ActionPageShowsTheSelectedSlot) {
    OpenShown(); // the contact page of a first run
    ASSERT_EQ(pages.PageMode, PageContacts);
    slots.SlotCount = 3;
    // Every slot gets the same filler first and slot 1 its own text afterwards, so painting the
    // wrong slot would show up.
    for (int i = 0; i < 3; ++i)
        FillSlot(i, "Another action", "Its text.");
    FillSlot(1, "Protect the Wetlands Act",
             "Congress votes this week on the Wetlands Act.  Tell your senators and your house "
             "member whether they should support it.");
    ChooseFromTheMenu(1);
    ExpectPainted(ActionTexts(slots.Slot[1].Title, slots.Slot[1].Text), "page_action_slot",
                  ActionControlsWithTwoRecipients);

    // Another action chosen from the action page itself.
    FillSlot(2, "Keep the Rail Line", "The state plans to close the northern rail line.");
    ChooseFromTheMenu(2);
    ExpectPainted(ActionTexts("Keep the Rail Line", slots.Slot[2].Text), "page_action_slot_2",
                  ActionControlsWithTwoRecipients);

    // The home-site link leaves no slot selected: the how-to texts come back.
    slots.CurrentSlot = NoSlot;
    ExpectPainted(ActionTexts(HowToTitleText, HowToBodyText), "page_action_no_slot",
                  ActionControlsWithTwoRecipients);
}

TEST_F(PaintingTest, ActionPageCutsALongSlotTextAtItsBuffer) {
    OpenOnTheActionPage();
    slots.SlotCount = 1;
    std::string text;
    // Each word carries its own position ("word0 word6 word12 "), so a text cut or shifted at
    // another place cannot look the same. The loop may overshoot, and resize then sets the exact
    // length.
    while (text.size() < 1663)
        text += "word" + std::to_string(text.size()) + " ";
    text.resize(1663);
    FillSlot(0, "A long action", text);
    ChooseFromTheMenu(0);
    ExpectPainted(ActionTexts("A long action", text.substr(0, 1023)), "page_action_long",
                  ActionControlsWithTwoRecipients);
    // 1023 characters and the closing null fill 1024 bytes. The rest of the 1663 characters must
    // be dropped, not written past the buffer.
    EXPECT_EQ(strlen(pages.PageText), 1023u);
}

TEST_F(PaintingTest, ActionPageOfTheForwardSelectionHasNoHeadingOrText) {
    OpenOnTheActionPage();
    slots.SlotCount = 2;
    slots.CurrentSlot = ForwardSlot; // as painted before the page is rebuilt
    // Empty heading and body, while the labels stay. The controls are those from before the
    // selection changed, hence the list without recipients.
    ExpectPainted(ActionTexts("", ""), "page_action_forward_selection", ActionControls);
}

TEST_F(PaintingTest, ThanksPage) {
    OpenShown();
    ShowInfo(InfoThanks, "Thank You For Your Vote", "Your vote has been sent to 3 recipients.");
    // Read back from the buffers, so the expectation is what ShowInfo actually stored there.
    std::vector<Text> texts = InfoTexts(pages.InfoTitle, pages.InfoText);
    texts.push_back({Body, {23, 300, 578, 355}, ThanksNote});
    ExpectPainted(texts, "page_info_thanks", {230, 231, 232});
}

TEST_F(PaintingTest, UpgradePage) {
    OpenShown();
    ShowInfo(InfoUpgrade, "Voxtally 1.10 Is Available", "This version adds a newspaper list.");
    std::vector<Text> texts = InfoTexts(pages.InfoTitle, pages.InfoText);
    texts.push_back({Body, {23, 300, 578, 355}, UpgradeNote});
    // A single control, 233, while the thanks page with its note in the same rectangle has three.
    ExpectPainted(texts, "page_info_upgrade", {233});
}

TEST_F(PaintingTest, MessagePageRunsALongHeadingOnBelowItsRectangle) {
    OpenShown();
    std::string title = "A heading long enough to need a second and a third line when it is "
                        "painted in the heading font across the page, so it runs on";
    ShowInfo(InfoMessage, title.c_str(), "The office is closed on Monday.");
    // The heading starts at 18 with lines about 18 high, so its second line begins near 36 and
    // runs into the body at 38. The body is drawn later and covers it there. With no controls
    // expected, every pixel is compared.
    ExpectPainted(InfoTexts(title, pages.InfoText), "page_info_message", {});
}

TEST_F(PaintingTest, WeblinkPage) {
    OpenShown();
    ShowInfo(InfoWeblink, "Read Our New Report", "Click OK to read the report on our site.");
    // Unlike the upgrade page, this kind has no second note, though it has the same single
    // control.
    ExpectPainted(InfoTexts(pages.InfoTitle, pages.InfoText), "page_info_weblink", {233});
}

TEST_F(PaintingTest, TermsPage) {
    OpenShown();
    // The text is stored but must not appear: this kind paints TermsNote in a narrow column
    // instead, and any trace of the stored text would count as a difference.
    ShowInfo(InfoTerms, "VOXTALLY End User License Agreement", "not painted on this page");
    ExpectPainted({{Heading, {23, 18, 590, 28}, "VOXTALLY End User License Agreement"},
                   {Body, {23, 48, 233, 413}, TermsNote}},
                  "page_info_terms", {227});
    EXPECT_EQ(std::string(TermsNote).rfind("For your convenience, this is the End User License "
                                           "Agreement (\"The EULA\")associated with the use of "
                                           "this program.",
                                           0),
              0u);
}

TEST_F(PaintingTest, DonatePage) {
    OpenShown();
    ShowInfo(InfoDonate, "Won't You Make A Donation To Help The Work?", DonationAppeal);
    std::vector<Text> texts = InfoTexts(pages.InfoTitle, pages.InfoText);
    // The note starts at 253, inside the body's rectangle, which ends at 290. Its line breaks make
    // at least seven lines of about 15 pixels, some 105 in all, so it ends near 358, below its own
    // bottom of 355. That works because texts are not clipped.
    texts.push_back({Body,
                     {23, 253, 578, 355},
                     "You can also make a donation by mail.  Just send a check to:\r\n\r\n"
                     "Narvel\r\nP.O. Box 4172\r\nArlington, VA 22204"
                     "\r\n\r\nThank you for your support and participation"});
    ExpectPainted(texts, "page_info_donate", {230, 231, 232, 234});
}

TEST_F(PaintingTest, ForwardPage) {
    OpenOnTheActionPage();
    slots.SlotCount = 2;
    FillSlot(0, "Voted", "Voted.");
    FillSlot(1, "Voted too", "Voted too.");
    SendCommand(87); // as a feed whose actions are all voted on ends
    // Checked before painting, so a command that opened another page is reported as such and not
    // as thousands of differing pixels.
    ASSERT_EQ(pages.InfoKind, InfoForward);
    ExpectPainted(InfoTexts("Please Visit Our Website For More Things To Do", AllVotedText),
                  "page_info_forward", {233});
}
