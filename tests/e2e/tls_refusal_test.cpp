// The program built for HTTPS against voxserver serving a certificate for another host (the
// HTTPS tree's run gives it that one): nothing reaches the server.
#include "e2e/e2e_fixture.h"

TEST_F(EndToEnd, AServerWithAnotherHostsCertificateIsToldNothing) {
    SeedInstallation(Dana);
    ASSERT_TRUE(StartProgram(InstallPath));
    HWND window = WaitForMainWindow(MainTitle, StartMs);
    ASSERT_TRUE(window) << boxes.Report();
    SendProgramCommand(window, 5); // "Refresh/Enable Menu Above"
    ASSERT_TRUE(boxes.WaitFor("Secure connection error.  The server could not prove that it is "
                              "the organisation's server, so nothing was sent.",
                              ExchangeMs))
        << boxes.Report();
    EXPECT_EQ(ServerLog().find("/cgi-bin/"), std::string::npos) << ServerLog();
}
