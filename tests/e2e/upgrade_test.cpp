// The organisation publishes a newer signed program: the running program is offered it by the
// feed, downloads it, checks it, and the new version installs itself over the old one.
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/voxserver_admin.h"

TEST_F(EndToEnd, UpgradeIsOfferedDownloadedAndInstalled) {
    TrustTestAuthority();
    std::string upgrade = ReadWholeFile(UpgradeProgram());
    ASSERT_GT(upgrade.size(), 10000u) << UpgradeProgram();
    std::vector<std::string> publish = {"publish-version", UpgradeVersion,
                                        UnixPathOf(UpgradeProgram()), "--publisher",
                                        VOX_E2E_RELEASE_PUBLISHER};
    if (VOX_E2E_RELEASE_AUTHORITY[0] != '\0') {
        publish.push_back("--authority");
        publish.push_back(VOX_E2E_RELEASE_AUTHORITY);
    }
    AdminResult published = RunVoxserver(publish);
    ASSERT_EQ(published.ExitCode, 0) << published.Output;
    AwaitServerReadsTheCampaign();

    // The feed of the running program offers the new version first.
    SeedInstallation(Dana);
    ASSERT_NE(StartProgram(InstallPath), 0u);
    HWND old = WaitForMainWindow(MainTitle, StartMs);
    ASSERT_TRUE(old) << boxes.Report();
    HWND download = WaitForControl(old, ids::Ok, StartMs + ExchangeMs);
    ASSERT_TRUE(download) << boxes.Report();
    EXPECT_FALSE(GetDlgItem(old, ids::Submit));
    // A first installed run counts as an upgrade: the page says so while the feed is applied.
    EXPECT_TRUE(boxes.WaitFor("Upgrade complete.", StartMs)) << boxes.Report();
    ASSERT_TRUE(Settle(old, StartMs));

    // OK downloads it; the checked download starts, stops the old copy, shows its installation
    // page.
    Click(download);
    HWND setup = WaitForMainWindow(InstallTitle, ExchangeMs);
    ASSERT_TRUE(setup) << boxes.Report();
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(old); }, StartMs));
    EXPECT_TRUE(ReadWholeFile(UpdatePath) == upgrade);
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, ProductKey, "InstallFile"), UpdatePath);

    // Installed: the new version runs from the install folder and removes the download.
    ASSERT_TRUE(WaitForControl(setup, ids::Install, StartMs));
    ClickControl(setup, ids::Install);
    HWND upgraded = WaitForMainWindow(MainTitle, StartMs);
    ASSERT_TRUE(upgraded) << boxes.Report();
    EXPECT_TRUE(ReadWholeFile(InstallPath) == upgrade);
    EXPECT_TRUE(WaitUntil(
        [] {
            return ReadRegistryText(HKEY_LOCAL_MACHINE, ProductKey, "Version") == UpgradeVersion;
        },
        StartMs));
    EXPECT_TRUE(WaitUntil([] { return !FileExists(UpdatePath); }, StartMs));
    // The programs list shows the new version; the entry itself stays.
    const std::string uninstall =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Voxtally";
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, uninstall, "DisplayVersion"), "1.10");
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, uninstall, "DisplayName"), "Voxtally");
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, uninstall, "Publisher"), "Narvel");

    // The new version is not offered itself again: its feed opens the first action.
    EXPECT_TRUE(WaitForControl(upgraded, ids::Recipients[0], StartMs + ExchangeMs))
        << boxes.Report();
    EXPECT_TRUE(WaitUntil(
        [] {
            for (const CsvRow& row : Export("installations"))
                if (row.at("version") == UpgradeVersion)
                    return true;
            return false;
        },
        StartMs))
        << RunVoxserver({"installations", "export"}).Output;
}
