/*
 * Carries out the help, home site, donation and terms commands and the buttons of the info page.
 * Commands open an address, start a vote request, or fill the shared pages state and send
 * CmdShowPage. The OK button later picks its action from pages.InfoKind, so a command that shows
 * an info page has to set that kind.
 */
#include "shell/info_links.h"

#include <windows.h>
#include <shellapi.h>

#include "actions/actions_menu.h"
#include "actions/vote_request.h"
#include "deployment_settings.h"
#include "model/action_slots.h"
#include "model/installation.h"
#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/web_address.h"
#include "window/commands.h"
#include "window/page_controls.h"
#include "window/shell_open.h"
#include "wire/payment_address.h"

namespace {

constexpr char DonateTitle[] = "Won't You Make A Donation To Help The Work?";
constexpr char TermsTitle[] = "VOXTALLY End User License Agreement";
constexpr char InfoHelpText[] = "For help with this page please email through the \"Email "
                                "Us\"selection under the \"Help\" menu.";

struct DonationButton {
    int Id;
    const char* Address;
};
constexpr DonationButton DonationButtons[] = {
    {control::Donate10Button, payment::Donate10},
    {control::Donate25Button, payment::Donate25},
    {control::Donate100Button, payment::Donate100},
};

void OpenHelpPage(const char* page) {
    char address[256];
    FormatText(address, "%s/%s", settings::ServerSite, page);
    OpenAddress(address);
}

void ShowInfoPage() {
    SendCommand(command::CmdShowPage);
    InvalidateRect(mainWindow.Window, nullptr, TRUE);
}

} // namespace

void CmdHowTo(int /*command*/) {
    switch (pages.PageMode) {
    case PageAction:
        OpenHelpPage("vx_help1.php");
        break;
    case PageContacts:
        OpenHelpPage("vx_help2.php");
        break;
    case PageInfo:
        ShowMessage(InfoHelpText);
        break;
    default: // the installation page has no help
        break;
    }
}

void CmdEmailUs(int /*command*/) {
    char address[1024];
    // The doubled percent sign comes out as one, giving "Voxtally%20Help" in the subject.
    FormatText(address, "mailto:%s?subject=Voxtally%%20Help %s", settings::SupportAddress,
               ProgramVersion);
    OpenAddress(address);
}

void CmdHomeSite(int /*command*/) {
    vote.WebLinkMode = 1;
    slots.CurrentSlot = NoSlot;
    BuildVoteRequest(1);
}

void CmdDonate(int /*command*/) {
    pages.InfoKind = InfoDonate;
    // Runs while PageMode still holds the page being left; the next line overwrites it.
    SaveLeavingSlot();
    pages.PageMode = PageInfo;
    CopyText(pages.InfoTitle, DonateTitle);
    CopyText(pages.InfoText, DonationAppeal);
    DestroyContactControls();
    DestroyActionControls();
    ShowInfoPage();
}

void CmdTerms(int /*command*/) {
    pages.PageMode = PageInfo;
    pages.InfoKind = InfoTerms;
    ShowInfoPage();
    CopyText(pages.InfoTitle, TermsTitle);
}

void OnOkButton(int /*controlId*/) {
    // InfoDonate and InfoTerms have no case here, so the button does nothing for those kinds.
    switch (pages.InfoKind) {
    case InfoUpgrade:
        SendCommand(command::CmdDownloadUpdate);
        break;
    case InfoForward:
        SendCommand(command::CmdFullWebPage);
        break;
    case InfoWeblink:
        // The link came from the server: only a web address goes to the shell.
        if (IsWebAddress(pages.InfoLink))
            OpenAddress(pages.InfoLink);
        break;
    default:
        break;
    }
}

// Finds the address by the pressed control's id; an id missing from DonationButtons opens nothing.
void OnDonateButton(int controlId) {
    for (const DonationButton& button : DonationButtons)
        if (button.Id == controlId)
            OpenAddress(button.Address);
}

void OnCopyAddressButton(int /*controlId*/) {
    // sizeof counts the terminating zero, so length is the characters alone: a 5-character address
    // gives 6 - 1 = 5, and 6 bytes are copied into a 9-byte block.
    size_t length = sizeof settings::PostalAddress - 1;
    // The clipboard takes text as movable global memory, which has to be locked to get a pointer
    // for the copy.
    Owned<HGLOBAL, release::Global> memory(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 4));
    if (!memory)
        return;
    if (void* text = GlobalLock(memory.get())) {
        memcpy(text, settings::PostalAddress, length + 1);
        GlobalUnlock(memory.get());
    }
    OpenClipboardScope clipboard(mainWindow.Window);
    if (!clipboard)
        return;
    // Emptying also makes the window that opened the clipboard its owner, so it belongs between
    // opening and setting the data.
    EmptyClipboard();
    // Once the clipboard has taken the text it owns it.
    if (SetClipboardData(CF_TEXT, memory.get()))
        memory.release();
}
