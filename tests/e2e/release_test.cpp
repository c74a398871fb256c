// The organisation publishes releases with voxserver: an unsigned program, one signed by another
// publisher, another product and one not newer than the current release are refused with a
// message that says so; a withdrawn release is no longer offered to the running program.
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/voxserver_admin.h"

namespace {
std::string SigningFile(const char* name) {
    return std::string(VOX_E2E_SIGNING_DIR) + "/" + name;
}

// publish-version with the publisher and authority this build signs with.
AdminResult PublishRelease(const char* version, const char* file) {
    std::vector<std::string> words = {"publish-version", version, SigningFile(file), "--publisher",
                                      VOX_E2E_RELEASE_PUBLISHER};
    if (VOX_E2E_RELEASE_AUTHORITY[0] != '\0') {
        words.push_back("--authority");
        words.push_back(VOX_E2E_RELEASE_AUTHORITY);
    }
    return RunVoxserver(words);
}
} // namespace

TEST_F(EndToEnd, RefusedAndWithdrawnReleasesAreNeverOffered) {
    struct Refused {
        const char* version;
        const char* file;
        const char* says;
    };
    const Refused refused[] = {
        {"1.10", "voxnext-unsigned.exe", "voxnext-unsigned.exe carries no Authenticode signature"},
        {"1.10", "voxnext-foreign.exe", "voxnext-foreign.exe is signed by another publisher"},
        {"1.10", "voxnext-tampered.exe", "voxnext-tampered.exe was changed after it was signed"},
        {"1.10", "voxother.exe", "voxother.exe is not Voxtally"},
        {"2", "voxnext.exe", "voxnext.exe is version \"1.10\" (its ProductVersion), not 2"},
    };
    for (const Refused& r : refused) {
        AdminResult result = PublishRelease(r.version, r.file);
        EXPECT_EQ(result.ExitCode, 1) << r.file << ": " << result.Output;
        EXPECT_NE(result.Output.find(r.says), std::string::npos) << r.file << ": " << result.Output;
    }
    AdminResult published = PublishRelease(UpgradeVersion, "voxnext.exe");
    ASSERT_EQ(published.ExitCode, 0) << published.Output;
    AdminResult older = PublishRelease("1.09", "voxsame.exe");
    EXPECT_EQ(older.ExitCode, 1) << older.Output;
    EXPECT_NE(older.Output.find("version 1.09 is not newer than the current release 1.10"),
              std::string::npos)
        << older.Output;
    AdminResult withdrawn = RunVoxserver({"releases", "withdraw", UpgradeVersion});
    ASSERT_EQ(withdrawn.ExitCode, 0) << withdrawn.Output;
    EXPECT_NE(RunVoxserver({"releases", "list"}).Output.find("withdrawn"), std::string::npos);

    // The running program's feed offers no upgrade: the first action opens, with no OK button
    // of an upgrade page, and the program stays the version it was.
    SeedInstallation(Dana);
    HWND window = StartInstalledUntilActionPage();
    ASSERT_TRUE(window) << boxes.Report();
    EXPECT_FALSE(GetDlgItem(window, ids::Ok));
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, ProductKey, "Version"), "1.09");
    EXPECT_FALSE(FileExists(UpdatePath));
}
