// What the end-to-end tests share: the person who uses the program, the demo campaign the server
// publishes, the program's fixed places, and a fixture that answers the program's message boxes.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/program_driver.h"

struct Person {
    const char* Email;
    const char* Hon; // digit of the honorific button: 0 Mr. .. 4 Dr.
    const char* First;
    const char* Last;
    const char* Addr;
    const char* Apt;
    const char* City;
    const char* State;
    const char* Zip5;
    const char* Phone;
};
inline constexpr Person Dana{"dana.whitmore@example.org",
                             "2",
                             "Dana",
                             "Whitmore",
                             "412 Elm Street",
                             "2B",
                             "Springfield",
                             "IL",
                             "62704",
                             "217-555-0143"};

// The first action of server/demo/campaign.vox, which the first feed opens.
inline constexpr char FirstQuestion[] = "water26";
inline constexpr const char* FirstRecipientCaptions[] = {
    "Senator Jane Roe", "Senator Marcus Hale", "Rep. Ana Ortiz", "The Daily Ledger (letters)"};
inline constexpr bool FirstRecipientChecked[] = {true, true, true, false};

// Control ids of the program's pages.
namespace ids {
inline constexpr int Submit = 1, Comments = 2, Friends = 6, Yes = 12, No = 13;
inline constexpr int Recipients[] = {7, 8, 9, 107, 108};
inline constexpr int Email = 201, First = 202, Last = 203, Addr = 204, Apt = 205, City = 206,
                     Zip = 208, Phone = 209, HonorificMr = 211, AddUpdate = 221, State = 2001;
inline constexpr int Install = 225, Quit = 226, Terms = 227;
inline constexpr int Donate10 = 230, Ok = 233, ActivistList = 501;
} // namespace ids

inline constexpr char InstallPath[] = "C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe";
inline constexpr char UpdatePath[] = "C:\\Program Files\\Narvel\\Voxtally\\voxnew.exe";
inline constexpr char ProductKey[] = "Software\\Narvel\\Voxtally";
inline constexpr char ActivistsKey[] = "Software\\Narvel\\Voxtally\\activists";
inline constexpr char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char UninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Voxtally";
inline constexpr char MainTitle[] = "Voxtally";
inline constexpr char InstallTitle[] = "Voxtally EULA";

// The newer program of the update tests (see tests/startup): this build with version 1.10.
inline constexpr char UpgradeVersion[] = "1.10";

// Times under Wine on a loaded machine; generous, as only a fault makes a test wait that long.
inline constexpr DWORD StartMs = 30000;
inline constexpr DWORD ExchangeMs = 30000;

// A registry value as text; "" when missing.
std::string ReadRegistryText(HKEY root, const std::string& key, const char* value);
bool RegistryValueExists(HKEY root, const std::string& key, const char* value);
void WriteRegistryText(HKEY root, const std::string& key, const char* value, const char* text);
void DeleteRegistryValue(HKEY root, const std::string& key, const char* value);

// Trusts the test certificate authority that signs this build's programs, as a machine trusts
// a real publisher's authority.
void TrustTestAuthority();

// An installation as the installer leaves it, with the person already recorded: the program in
// its folder, the activist record and "last". The next start is an installed run.
void SeedInstallation(const Person& person);
// Starts the installed program and waits for its first feed: the action page of the first
// action not yet voted on (an action with recipients). Returns the main window.
HWND StartInstalledUntilActionPage();

// What voxserver has written to its request log so far.
std::string ServerLog();

// Fills the contact page with the person's details (without saving).
void FillContactPage(HWND window, const Person& person);
// Waits for the action page: its comments box and Submit button.
bool WaitForActionPage(HWND window, DWORD timeoutMs);
// Waits for the thank-you page of a vote: its donation buttons.
bool WaitForThankYouPage(HWND window, DWORD timeoutMs);

// Every test answers the program's message boxes as a user would, and keeps what they said. The
// program's processes end with the test's prefix (scripts/wine-run).
class EndToEnd : public testing::Test {
  protected:
    BoxAnswerer boxes;
};
