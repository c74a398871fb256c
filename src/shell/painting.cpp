/*
 * Paints the main window's client area from tables of positioned texts and bitmaps. OnPaint draws
 * the frame, sets the text colours, lets PaintPageTexts draw the texts for pages.PageMode, and
 * ends with the rights line. Some table rows point at buffers in pages instead of fixed text, so
 * they show what the buffers hold at the moment of painting. For the action page,
 * PrepareActionTexts fills those buffers during the paint itself. Fonts and bitmaps belong to
 * mainWindow and are only borrowed here.
 */
#include "shell/painting.h"

#include <cstring>

#include "deployment_settings.h"
#include "model/action_slots.h"
#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "platform/handle_owners.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/literal_join.h"

namespace {

using Font = FontOwner MainWindowState::*;
constexpr Font Heading = &MainWindowState::FontHeading;
constexpr Font Body = &MainWindowState::FontBody;
constexpr Font Label = &MainWindowState::FontLabel;
constexpr Font Banner = &MainWindowState::FontBanner;

struct FramePiece {
    BitmapOwner MainWindowState::*Bitmap;
    int X, Y, Width, Height; // destination; the bitmap's top-left part of that size is copied
};
// Drawn in this order. The side pieces run from y 8 to 426 and the bottom one starts at 420, so
// the bottom piece covers the last six rows of both sides.
constexpr FramePiece FrameTable[] = {
    {&MainWindowState::FrameLeft, 0, 8, 8, 418},
    {&MainWindowState::FrameTop, 0, 0, 616, 8},
    {&MainWindowState::FrameRight, 608, 8, 8, 418},
    {&MainWindowState::FrameBottom, 0, 420, 616, 8},
};

// A text word-wrapped inside Box and not clipped to it: a longer one runs on below.
struct PaintedText {
    Font TextFont;
    RECT Box;
    const char* Text;
};

constexpr PaintedText InstallTexts[] = {
    {Heading, {23, 18, 580, 47}, "VOXTALLY End User License Agreement"},
    {Body, {23, 48, 238, 413}, InstallInvitation},
};

// The joined text has static storage, so the pointer that InfoTexts takes from it stays valid for
// the whole run.
constexpr auto DonateByMailText =
    JoinLiterals("You can also make a donation by mail.  Just send a check to:\r\n\r\n",
                 settings::PostalAddress, "\r\n\r\nThank you for your support and participation");

// Says how a row's Kind is compared with pages.InfoKind. Always ignores Kind, so such a row can
// carry InfoNone.
enum class Shown { Always, AllButKind, OnlyKind };
struct InfoText {
    PaintedText Painted;
    Shown When;
    int32_t Kind;
};
// The rows are not exclusive. On the donation page the title, pages.InfoText and the postal text
// are all drawn; on the terms page TermsNote takes the place of pages.InfoText, in a narrow column
// to the left.
constexpr InfoText InfoTexts[] = {
    {{Heading, {23, 18, 590, 28}, pages.InfoTitle}, Shown::Always, InfoNone},
    {{Body, {23, 38, 578, 290}, pages.InfoText}, Shown::AllButKind, InfoTerms},
    {{Body, {23, 48, 233, 413}, TermsNote}, Shown::OnlyKind, InfoTerms},
    {{Body,
      {23, 300, 578, 355},
      "Thank you for participating through Narvel.  If you are able to do so, won't you consider "
      "making a modest contribution now, so we can reach out to as many people as possible to "
      "empower them to speak out too?"},
     Shown::OnlyKind,
     InfoThanks},
    {{Body,
      {23, 300, 578, 355},
      "To download the latest version of the Voxtally program, click on \"OK\" below.  You will "
      "have an opportunity to review an updated End User License Agreement (\"EULA\") before you "
      "decide whether to proceed with the installation of the new version"},
     Shown::OnlyKind,
     InfoUpgrade},
    {{Body, {23, 253, 578, 355}, DonateByMailText.data()}, Shown::OnlyKind, InfoDonate},
};

// The first two rows point at buffers that PrepareActionTexts must fill before this table is
// painted.
constexpr PaintedText ActionTexts[] = {
    {Heading, {23, 18, 590, 28}, pages.PageTitle},
    {Body, {23, 38, 578, 98}, pages.PageText},
    {Label, {23, 108, 578, 133}, "Your personal comments:"},
    {Label, {23, 238, 578, 263}, "Friends emails:"},
    {Label, {23, 338, 578, 363}, "You're set to submit as:"},
    {Label, {308, 238, 578, 263}, "Recipients:"},
};

constexpr PaintedText ContactTexts[] = {
    {Heading, {23, 18, 590, 28}, "Please save your contact information for your submissions"},
    {Body, {23, 38, 578, 98}, ContactExplanation},
    {Body,
     {283, 323, 578, 383},
     "\"Add/Update\" will overwrite the highlighted entry or create a new one if the email "
     "address in the form is different.  \"Delete\" acts on the highlighted entry.  \"Clear\" "
     "just empties the form."},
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
};

// Painted on every page, inside the frame at the bottom, in the one font no other text uses.
constexpr PaintedText RightsText = {Banner, {23, 404, 590, 418}, RightsLine};

void PaintFrame(HDC dc) {
    MemoryDcOwner memory(CreateCompatibleDC(dc));
    // Without a memory context the frame is left out, but OnPaint still draws the texts.
    if (!memory)
        return;
    for (const FramePiece& piece : FrameTable) {
        HBITMAP bitmap = (mainWindow.*piece.Bitmap).get();
        if (!bitmap)
            continue;
        // The selection lasts for one round of the loop. GDI allows a bitmap to be selected into
        // only one device context at a time.
        SelectedObject selected(memory.get(), bitmap);
        BitBlt(dc, piece.X, piece.Y, piece.Width, piece.Height, memory.get(), 0, 0, SRCCOPY);
    }
}

void Paint(HDC dc, const PaintedText& text) {
    SelectedObject font(dc, (mainWindow.*text.TextFont).get());
    // DrawTextA takes a pointer to a writable rectangle, while the tables are constant, so it gets
    // a copy.
    RECT box = text.Box;
    DrawTextA(dc, text.Text, -1, &box, DT_WORDBREAK | DT_NOCLIP);
}

// The array's length is taken from its type, so a row added to a table is painted without a count
// to keep in step.
template <size_t N> void PaintAll(HDC dc, const PaintedText (&texts)[N]) {
    for (const PaintedText& text : texts)
        Paint(dc, text);
}

bool IsShown(const InfoText& text) {
    switch (text.When) {
    case Shown::Always:
        return true;
    case Shown::AllButKind:
        return pages.InfoKind != text.Kind;
    case Shown::OnlyKind:
        return pages.InfoKind == text.Kind;
    }
    return false;
}

// The action page's heading and text: the how-to texts until an action is selected from a feed,
// the selected slot's otherwise, nothing on the forward page.
void PrepareActionTexts() {
    // Both buffers are emptied first, so a slot that matches neither branch below, such as the
    // forward page's, paints no text left from an earlier action.
    pages.PageTitle[0] = '\0';
    pages.PageText[0] = '\0';
    int32_t current = slots.CurrentSlot;
    // An empty feed shows the how-to texts even if CurrentSlot still names a slot.
    if (current == NoSlot || slots.SlotCount == 0) {
        CopyText(pages.PageTitle, HowToTitle);
        CopyText(pages.PageText, HowToText);
    } else if (current >= 0 && current < SlotTotal) {
        CopyText(pages.PageTitle, slots.Slot[current].Title);
        CopyText(pages.PageText, slots.Slot[current].Text); // cut at the buffer
    }
}

void PaintPageTexts(HDC dc) {
    switch (pages.PageMode) {
    case PageInstall:
        PaintAll(dc, InstallTexts);
        break;
    case PageInfo:
        for (const InfoText& text : InfoTexts)
            if (IsShown(text))
                Paint(dc, text.Painted);
        break;
    case PageAction:
        // Runs at each paint, so a newly selected slot needs only an invalidated window to show
        // its title and text.
        PrepareActionTexts();
        PaintAll(dc, ActionTexts);
        break;
    case PageContacts:
        PaintAll(dc, ContactTexts);
        break;
    // An unknown mode draws no page text; the frame and the rights line still appear.
    default:
        break;
    }
}

} // namespace

LRESULT OnPaint(HWND window, WPARAM, LPARAM) {
    PAINTSTRUCT paint{};
    // When an erase is pending, BeginPaint sends WM_ERASEBKGND before it returns.
    // OnEraseBackground has then already updated BackgroundColor, which is used as the text
    // background below.
    HDC dc = BeginPaint(window, &paint);
    if (!dc)
        return 0;
    PaintFrame(dc);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, mainWindow.BackgroundColor);
    // Each character cell is filled with BackgroundColor, the same colour as the background brush,
    // so the filled cells blend into the page.
    SetBkMode(dc, OPAQUE);
    PaintPageTexts(dc);
    Paint(dc, RightsText);
    EndPaint(window, &paint);
    return 0;
}
