#include "window/page_controls.h"

#include "platform/command_ids.h"
#include "state/program_state.h"

namespace {

using namespace control;

// What each teardown destroys.
constexpr int InfoControlIds[] = {Donate10Button,    Donate25Button, Donate100Button,
                                  CopyAddressButton, OkButton,       TermsBox};
constexpr int ActionControlIds[] = {
    CommentsBox,     FriendsBox, RecipientBox[0], RecipientBox[1], RecipientBox[2], RecipientBox[3],
    RecipientBox[4], YesButton,  NoButton,        SubmitButton,    ActivistList};
constexpr int ContactControlIds[] = {EmailBox,
                                     FirstBox,
                                     LastBox,
                                     AddrBox,
                                     AptBox,
                                     CityBox,
                                     ZipBox,
                                     PhoneBox,
                                     HonorificButtonFirst,
                                     HonorificButtonFirst + 1,
                                     HonorificButtonFirst + 2,
                                     HonorificButtonFirst + 3,
                                     HonorificButtonFirst + 4,
                                     AddUpdateButton,
                                     ClearButton,
                                     DeleteButton,
                                     StateBox,
                                     ActivistList};

template <size_t N> void DestroyControls(const int (&ids)[N]) {
    for (int id : ids)
        if (HWND control = PageControl(id))
            DestroyWindow(control);
}

} // namespace

HWND PageControl(int id) {
    return mainWindow.Window ? GetDlgItem(mainWindow.Window, id) : nullptr;
}

void DestroyInfoControls() {
    DestroyControls(InfoControlIds);
}

void DestroyActionControls() {
    DestroyControls(ActionControlIds);
}

// On the action page there is nothing of the contact page to remove; the activist list there is
// the action page's own.
void DestroyContactControls() {
    if (pages.PageMode == PageAction)
        return;
    DestroyControls(ContactControlIds);
}
