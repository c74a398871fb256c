/*
 * Prepares a Windows machine for the end-to-end tests through registry values, an installed copy
 * of the program and trusted root certificates, then drives the program's pages through their
 * control ids. SeedInstallation has to run before StartInstalledUntilActionPage, which starts the
 * copy at InstallPath. The registry functions share OpenKey, and what they write stays for later
 * steps of the same test. Waits report a timeout through their result, so the calling test decides
 * how to fail.
 */
#include "e2e/e2e_fixture.h"

#include <wincrypt.h>

#include <cstdlib>
#include <cstring>

#include "platform/handle_owners.h"
#include "support/machine_roots.h"

namespace {
// KEY_READ only opens, so looking for a value never creates its key. Other access creates the key
// and any missing parents, which lets SeedInstallation write a record on a fresh machine.
KeyOwner OpenKey(HKEY root, const std::string& key, REGSAM access = KEY_ALL_ACCESS) {
    KeyOwner opened;
    if (access == KEY_READ)
        RegOpenKeyExA(root, key.c_str(), 0, access, opened.put());
    else
        RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, access, nullptr, opened.put(), nullptr);
    return opened;
}

std::string RecordKey(const Person& person) {
    return std::string(ActivistsKey) + "\\" + person.Email;
}
} // namespace

std::string ReadRegistryText(HKEY root, const std::string& key, const char* value) {
    KeyOwner opened = OpenKey(root, key, KEY_READ);
    char text[1024] = {};
    // A value longer than 1023 bytes does not fit; the query then fails and the result is "", as
    // for a missing value.
    DWORD size = sizeof text - 1;
    if (!opened || RegQueryValueExA(opened.get(), value, nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return "";
    // The registry's size may count a terminating zero or not; strnlen gives the same text either
    // way.
    return std::string(text, strnlen(text, size));
}

bool RegistryValueExists(HKEY root, const std::string& key, const char* value) {
    KeyOwner opened = OpenKey(root, key, KEY_READ);
    // Asks without a buffer, so a value of any type or length counts, even an empty one, which
    // ReadRegistryText cannot tell from a missing one.
    return opened && RegQueryValueExA(opened.get(), value, nullptr, nullptr, nullptr, nullptr) ==
                         ERROR_SUCCESS;
}

void WriteRegistryText(HKEY root, const std::string& key, const char* value, const char* text) {
    if (KeyOwner opened = OpenKey(root, key))
        RegSetValueExA(opened.get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(strlen(text)));
}

void DeleteRegistryValue(HKEY root, const std::string& key, const char* value) {
    if (KeyOwner opened = OpenKey(root, key))
        RegDeleteValueA(opened.get(), value);
}

namespace {
#ifdef VOX_E2E_SERVER_AUTHORITY
// A program built for HTTPS talks to a server whose certificate the test authority of
// scripts/test-certs issued: every test's machine trusts it, as an organisation's machines
// trust its authority.
class TrustServerAuthority : public testing::Environment {
  public:
    void SetUp() override { TrustRootCertificate(WindowsPathOf(VOX_E2E_SERVER_AUTHORITY)); }
};
// Initialising this constant registers the environment before main runs the tests; googletest owns
// and deletes the object.
const testing::Environment* const serverAuthority =
    testing::AddGlobalTestEnvironment(new TrustServerAuthority);
#endif
} // namespace

std::string ServerLog() {
    const char* dir = getenv("VOX_E2E_DIR");
    return ReadWholeFile(WindowsPathOf((std::string(dir ? dir : "") + "/voxserver.log").c_str()));
}

void TrustTestAuthority() {
    TrustRootCertificate(TestAuthorityCertificate());
}

void SeedInstallation(const Person& person) {
    CreateDirectoryA("C:\\Program Files\\Narvel", nullptr);
    CreateDirectoryA("C:\\Program Files\\Narvel\\Voxtally", nullptr);
    // Overwrites an earlier copy, so a test can seed a second person. A failed assertion leaves
    // only this function, not the calling test.
    ASSERT_TRUE(CopyFileA(ProgramUnderTest().c_str(), InstallPath, FALSE)) << ProgramUnderTest();
    const std::pair<const char*, const char*> values[] = {
        {"hon", person.Hon},     {"first", person.First}, {"last", person.Last},
        {"addr", person.Addr},   {"apt", person.Apt},     {"city", person.City},
        {"state", person.State}, {"zip5", person.Zip5},   {"phone", person.Phone}};
    for (const auto& [name, text] : values)
        WriteRegistryText(HKEY_CURRENT_USER, RecordKey(person), name, text);
    // Here "last" holds the current person's email, unlike the surname in the record. Seeding
    // another person moves it and keeps the earlier record.
    WriteRegistryText(HKEY_CURRENT_USER, ActivistsKey, "last", person.Email);
}

HWND StartInstalledUntilActionPage() {
    if (!StartProgram(InstallPath))
        return nullptr;
    HWND window = WaitForMainWindow(MainTitle, StartMs);
    // The page before the feed has no recipients; the first action's has.
    if (!window || !WaitForControl(window, ids::Recipients[0], StartMs + ExchangeMs) ||
        !WaitForActionPage(window, StartMs))
        return nullptr;
    return window;
}

void FillContactPage(HWND window, const Person& person) {
    const std::pair<int, const char*> fields[] = {
        {ids::Email, person.Email}, {ids::First, person.First}, {ids::Last, person.Last},
        {ids::Addr, person.Addr},   {ids::Apt, person.Apt},     {ids::City, person.City},
        {ids::Zip, person.Zip5},    {ids::Phone, person.Phone}};
    for (const auto& [id, text] : fields)
        Type(GetDlgItem(window, id), text);
    // The digit picks the button by offset: Dana's "2" gives 211 + 2 = 213.
    Click(GetDlgItem(window, ids::HonorificMr + (person.Hon[0] - '0')));
    HWND state = GetDlgItem(window, ids::State);
    // -1 searches the list from its start for an item that begins with the state's text.
    SendMessageA(state, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(person.State));
}

// The pages come up while the program applies a server's answer; each waits for the whole
// answer to be applied, as a user's next click would.
bool WaitForActionPage(HWND window, DWORD timeoutMs) {
    // The timeout applies to each of the two waits, so 30000 ms can become 60000.
    return WaitUntil(
               [&] {
                   return GetDlgItem(window, ids::Comments) && GetDlgItem(window, ids::Submit) &&
                          GetDlgItem(window, ids::Yes);
               },
               timeoutMs) &&
           Settle(window, timeoutMs);
}

bool WaitForThankYouPage(HWND window, DWORD timeoutMs) {
    return WaitUntil(
               [&] {
                   // Requiring Submit to be gone keeps a half-replaced action page from passing.
                   return GetDlgItem(window, ids::Donate10) && !GetDlgItem(window, ids::Submit);
               },
               timeoutMs) &&
           Settle(window, timeoutMs);
}
