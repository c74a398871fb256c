// The demo's first session without a user: takes the program that ./run has started from the
// Downloads folder through installation, contact details, the first action and a vote, on the
// demo's own display, and saves a screenshot of the window at each step in VOX_OUT_DIR. The
// same steps as the new user's end-to-end test, against the demo's server and prefix.
#include <cstdio>
#include <string>

#include "e2e/e2e_fixture.h"

namespace {

constexpr char Comments[] =
    "Our town replaced half of its lead pipes with this fund. Please keep it going.";

// The step that did not come, and what the program said meanwhile.
int Stuck(const char* step, BoxAnswerer& boxes) {
    std::fprintf(stderr, "demo walker: %s did not come; the program said:\n%s\n", step,
                 boxes.Report().c_str());
    return 1;
}

void Step(const char* what, HWND window, const char* screenshot) {
    Screenshot(window, screenshot);
    std::printf("  %s (%s.png)\n", what, screenshot);
    std::fflush(stdout);
}

int Walk(BoxAnswerer& boxes) {
    HWND setup = WaitForMainWindow(InstallTitle, StartMs);
    if (!setup || !WaitForControl(setup, ids::Install, StartMs))
        return Stuck("the installation page", boxes);
    Step("the installation page", setup, "1-installation-page");
    ClickControl(setup, ids::Install);

    HWND window = WaitForMainWindow(MainTitle, StartMs);
    if (!window || !WaitForControl(window, ids::Email, StartMs) ||
        !boxes.WaitFor("Please start by entering the contact information", StartMs) ||
        !Settle(window, StartMs))
        return Stuck("the installed program's contact page", boxes);
    Step("installed; the contact page", window, "2-contact-page");

    FillContactPage(window, Dana);
    Step("the contact details entered", window, "3-contact-details");
    ClickControl(window, ids::AddUpdate);
    if (!WaitForActionPage(window, ExchangeMs) || !boxes.WaitFor("Wasn't that easy!", StartMs) ||
        !Settle(window, StartMs))
        return Stuck("the first action", boxes);
    Step("the first feed's first action", window, "4-first-action");

    Click(GetDlgItem(window, ids::Yes));
    Type(GetDlgItem(window, ids::Comments), Comments);
    Step("a Yes with a comment", window, "5-vote");
    ClickControl(window, ids::Submit);
    if (!WaitForThankYouPage(window, ExchangeMs))
        return Stuck("the thank-you page", boxes);
    Step("the vote sent; the thank-you page", window, "6-thank-you");
    return 0;
}

} // namespace

int main() {
    BoxAnswerer boxes;
    return Walk(boxes);
}
