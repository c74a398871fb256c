// The activist record store against the real registry of a fresh Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "contacts/activist_store.h"
#include "model/activist.h"
#include "platform/registry.h"
#include "text/bounded_text.h"
#include "support/import_hook.h"
#include "support/message_boxes.h"

namespace {

// Sits beside the activists branch, not under it, so the raw values stored here never show up as
// records in a listing.
constexpr char TestKey[] = "Software\\Narvel\\Voxtally\\storetest";

// Opens without creating, so a test can use it to learn whether a store call made the key.
bool KeyExists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Stores raw bytes as a string value, the way another program might.
void StoreRaw(const char* path, const char* name, const void* data, DWORD size) {
    // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper: the
    // calling test runs on.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The type and byte count a value is stored with. The wide call reports the stored count as it
// is (the narrow one adds room for a terminator when converting).
DWORD StoredSize(const wchar_t* path, const wchar_t* name, DWORD* type) {
    // 0xdeadbeef stands for a missing key as well as a missing value, which keeps both apart from
    // a stored size of 0.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0xdeadbeef;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
        size = 0xdeadbeef;
    RegCloseKey(key);
    return size;
}

// The value name, type and byte count of every RegSetValueExA call, passed on to the registry.
struct ValueWrite {
    std::string Name;
    DWORD Type;
    DWORD Size;
};
// RecordSetValue is a plain callback with no room for context, so the log and the hook it passes
// calls on through are globals.
std::vector<ValueWrite> valueWrites;
ImportHook* setValueHook = nullptr;
LONG WINAPI RecordSetValue(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                           DWORD size) {
    // A null name means the key's default value and is logged as an empty string, since
    // std::string cannot be built from null.
    valueWrites.push_back({name ? name : "", type, size});
    return setValueHook->Original<decltype(&RegSetValueExA)>()(key, name, reserved, type, data,
                                                               size);
}

// A record field that starts with known text, so a test can tell a buffer left alone by a failed
// read from one that was emptied or partly written.
struct Field {
    char Text[ActivistFieldSize];
    explicit Field(const char* initial) { CopyText(Text, initial); }
};

} // namespace

TEST(ActivistStore, ReadingLastOnAFreshAccountCreatesTheKeyAndFails) {
    // Holds only while nothing has touched the activists key yet, because even a failed read
    // creates it.
    ASSERT_FALSE(KeyExists(ActivistsKeyPath));
    Field email("unchanged");
    EXPECT_NE(ReadUserValue(ActivistsKeyPath, nullptr, "last", email.Text), 0);
    EXPECT_STREQ(email.Text, "unchanged");
    EXPECT_TRUE(KeyExists(ActivistsKeyPath));
}

TEST(ActivistStore, FindValueIndexCreatesAMissingKeyAndComparesExactly) {
    // RecordPrefix ends in a backslash, so an address can be appended to it directly.
    std::string subs = std::string(RecordPrefix) + "a@b.org\\subs";
    EXPECT_EQ(FindValueIndex(HKEY_CURRENT_USER, subs.c_str(), "q1"), -1);
    EXPECT_TRUE(KeyExists(subs.c_str()));

    ASSERT_EQ(WriteUserValue(subs.c_str(), nullptr, "a", "voted"), 0);
    ASSERT_EQ(WriteUserValue(subs.c_str(), nullptr, "b", "voted"), 0);
    // The result is the value's position in the key: "a" was written first and gives 0, "b" gives
    // 1. The registry itself ignores case in value names, so refusing "B" takes a comparison of
    // the store's own.
    EXPECT_EQ(FindValueIndex(HKEY_CURRENT_USER, subs.c_str(), "a"), 0);
    EXPECT_EQ(FindValueIndex(HKEY_CURRENT_USER, subs.c_str(), "b"), 1);
    EXPECT_EQ(FindValueIndex(HKEY_CURRENT_USER, subs.c_str(), "c"), -1);
    EXPECT_EQ(FindValueIndex(HKEY_CURRENT_USER, subs.c_str(), "B"), -1);
    EXPECT_EQ(FindValueIndex(HKEY_CURRENT_USER, subs.c_str(), "b "), -1);
}

TEST(ActivistStore, FindValueIndexOnAnOverlongPathFails) {
    // The prefix has 35 characters, so the path comes to 285, past the limit of 254. The result is
    // -4, distinct from the -1 of a value that is not there.
    std::string path = std::string(RecordPrefix) + std::string(250, 'x');
    EXPECT_EQ(FindValueIndex(HKEY_CURRENT_USER, path.c_str(), "q1"), -4);
}

TEST(ActivistStore, WritesStoreTheTextWithoutItsTerminator) {
    ImportHook hook("advapi32.dll", "RegSetValueExA", reinterpret_cast<void*>(RecordSetValue));
    ASSERT_TRUE(hook.Installed());
    // Must be set before the first write, because RecordSetValue calls the real function through
    // this pointer. It points at a local, so it is cleared again before the test ends.
    setValueHook = &hook;
    valueWrites.clear();
    ASSERT_EQ(WriteUserValue(RecordPrefix, "a@b.org", "first", "Ann"), 0);
    ASSERT_EQ(WriteUserValue(RecordPrefix, "a@b.org", "apt", ""), 0);
    setValueHook = nullptr;
    // The byte count given is the text's length (the registry adds the terminator it finds after
    // the text, as Windows NT does, so what it stores cannot tell).
    ASSERT_EQ(valueWrites.size(), 2u);
    EXPECT_EQ(valueWrites[0].Name, "first");
    EXPECT_EQ(valueWrites[0].Type, static_cast<DWORD>(REG_SZ));
    // "Ann" is passed as 3 bytes; counting the terminator would give 4.
    EXPECT_EQ(valueWrites[0].Size, 3u);
    EXPECT_EQ(valueWrites[1].Name, "apt");
    EXPECT_EQ(valueWrites[1].Size, 0u);
    DWORD type = 0;
    EXPECT_NE(StoredSize(L"Software\\Narvel\\Voxtally\\activists\\a@b.org", L"first", &type),
              0xdeadbeef);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    // Starts longer than "Ann", so a read that forgot the terminator would leave old characters
    // behind it.
    Field first("previous contents");
    ASSERT_EQ(ReadUserValue(RecordPrefix, "a@b.org", "first", first.Text), 0);
    EXPECT_STREQ(first.Text, "Ann");
}

TEST(ActivistStore, ValuesWithAndWithoutTerminatorReadBackTerminated) {
    struct Case {
        const char* Data;
        // Given apart from the data because strlen stops at the first zero: it would report 2 for
        // "ab\0cd", where 5 bytes are to be stored.
        DWORD Size;
        const char* Expected;
    };
    const Case cases[] = {
        {"xyz", 3, "xyz"},   // no terminating zero stored
        {"xyz\0", 4, "xyz"}, // terminator stored
        {"", 0, ""},         // empty value: empty, not the previous contents
        {"\0", 1, ""},       // a lone terminator
        {"ab\0cd", 5, "ab"}, // text ends at its first zero
    };
    for (const Case& c : cases) {
        StoreRaw(TestKey, "v", c.Data, c.Size);
        Field value("previous contents that are longer");
        EXPECT_EQ(ReadUserValue(TestKey, nullptr, "v", value.Text), 0) << c.Expected;
        EXPECT_STREQ(value.Text, c.Expected);
    }
}

TEST(ActivistStore, ValuesOf128CharactersOrMoreAreNotRead) {
    // The longest text that fits: 127 characters and the terminator the read adds make 128 bytes.
    std::string fits(127, 'f');
    StoreRaw(TestKey, "fits", fits.data(), 127);
    Field value("previous");
    EXPECT_EQ(ReadUserValue(TestKey, nullptr, "fits", value.Text), 0);
    EXPECT_EQ(std::string(value.Text), fits);

    // At 128 bytes without a zero there is no room left for the terminator. The read then fails as
    // a whole and does not cut the text short, at one byte too many as at thousands.
    for (DWORD size : {128u, 129u, 300u, 5000u}) {
        std::string text(size, 'L');
        StoreRaw(TestKey, "long", text.data(), size);
        Field kept("previous");
        EXPECT_NE(ReadUserValue(TestKey, nullptr, "long", kept.Text), 0) << size;
        EXPECT_STREQ(kept.Text, "previous") << size;
    }
    // 127 characters followed by their terminator: 128 bytes, still a 127-character text.
    std::string terminated = fits + '\0';
    StoreRaw(TestKey, "term", terminated.data(), 128);
    Field term("previous");
    EXPECT_EQ(ReadUserValue(TestKey, nullptr, "term", term.Text), 0);
    EXPECT_EQ(std::string(term.Text), fits);
}

TEST(ActivistStore, MissingValueFailsAndKeepsTheField) {
    // The registry's own error code comes back unchanged, so a caller can tell a missing value
    // from other failures.
    Field value("kept");
    EXPECT_EQ(ReadUserValue(TestKey, nullptr, "absent", value.Text),
              static_cast<long>(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(value.Text, "kept");
}

TEST(ActivistStore, TheDefaultValueIsReadWithoutAName) {
    // A null name addresses the key's default value. The 12 bytes are the text alone, without a
    // terminator.
    StoreRaw(TestKey, nullptr, "default text", 12);
    Field value("");
    EXPECT_EQ(ReadUserValue(TestKey, nullptr, nullptr, value.Text), 0);
    EXPECT_STREQ(value.Text, "default text");
}

TEST(ActivistStore, JoinedPathsOver254CharactersFail) {
    // One character too many: 254 - 35 + 1 gives a suffix of 220 and a joined path of 255. The
    // suffix alone is within what the registry takes as a key name, so it is the joined length
    // that is refused.
    std::string suffix(KeyPathLimit - strlen(RecordPrefix) + 1, 'x');
    Field value("kept");
    EXPECT_NE(WriteUserValue(RecordPrefix, suffix.c_str(), "first", "Ann"), 0);
    EXPECT_NE(ReadUserValue(RecordPrefix, suffix.c_str(), "first", value.Text), 0);
    EXPECT_STREQ(value.Text, "kept");
    DeleteUserKey(RecordPrefix, suffix.c_str()); // ignored, no overflow

    suffix.pop_back(); // exactly 254 characters
    EXPECT_EQ(WriteUserValue(RecordPrefix, suffix.c_str(), "first", "Ann"), 0);
    EXPECT_EQ(ReadUserValue(RecordPrefix, suffix.c_str(), "first", value.Text), 0);
    EXPECT_STREQ(value.Text, "Ann");
}

TEST(ActivistStore, DeletingARecordNeedsItsSubsKeyDeletedFirst) {
    ASSERT_EQ(WriteUserValue(RecordPrefix, "a@b.org", "first", "Ann"), 0);
    ASSERT_EQ(WriteUserValue(RecordPrefix, "a@b.org\\subs", "q1", "voted"), 0);
    std::string record = std::string(RecordPrefix) + "a@b.org";

    // The registry does not delete a key that still has subkeys, so this call changes nothing
    // while subs exists. The order below, subs first and then the record, is the one callers must
    // keep.
    DeleteUserKey(RecordPrefix, "a@b.org");
    EXPECT_TRUE(KeyExists(record.c_str()));
    DeleteUserKey(RecordPrefix, "a@b.org\\subs");
    DeleteUserKey(RecordPrefix, "a@b.org");
    EXPECT_FALSE(KeyExists(record.c_str()));
    DeleteUserKey(RecordPrefix, "a@b.org"); // already gone: ignored
}

TEST(ActivistStore, DeleteUserValueRemovesOnlyThatValue) {
    ASSERT_EQ(WriteUserValue(ActivistsKeyPath, nullptr, "last", "a@b.org"), 0);
    ASSERT_EQ(WriteUserValue(ActivistsKeyPath, nullptr, "other", "x"), 0);
    DeleteUserValue(ActivistsKeyPath, "last");
    DeleteUserValue(ActivistsKeyPath, "last"); // already gone: ignored
    Field value("kept");
    EXPECT_NE(ReadUserValue(ActivistsKeyPath, nullptr, "last", value.Text), 0);
    // The neighbouring value must survive both deletions, the second of which finds nothing to
    // delete.
    EXPECT_EQ(ReadUserValue(ActivistsKeyPath, nullptr, "other", value.Text), 0);
}

TEST(ActivistStore, ThreeRecordsAreListedAsTwo) {
    // Created before the listing so that it would catch a box shown by it; the third record is
    // left out without a message.
    MessageBoxWatcher boxes;
    for (const char* address : {"a@b.org", "c@d.org", "e@f.org"})
        ASSERT_EQ(WriteUserValue(RecordPrefix, address, "first", "X"), 0);
    // A listing takes two addresses at most. The third record is only left out of it and keeps its
    // key in the registry.
    ActivistListing listing = ListActivists();
    ASSERT_EQ(listing.Count, 2);
    EXPECT_STREQ(listing.Address[0], "a@b.org");
    EXPECT_STREQ(listing.Address[1], "c@d.org");
    EXPECT_TRUE(KeyExists((std::string(RecordPrefix) + "e@f.org").c_str()));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(ActivistStore, NoRecordsListNothing) {
    EXPECT_EQ(ListActivists().Count, 0);
    EXPECT_TRUE(KeyExists(ActivistsKeyPath)); // created by the listing
}

TEST(ActivistStore, AnOverlongRecordNameIsSkippedNotOverflowed) {
    std::string longName(200, 'n');
    ASSERT_EQ(WriteUserValue(RecordPrefix, longName.c_str(), "first", "X"), 0);
    ASSERT_EQ(WriteUserValue(RecordPrefix, "z@b.org", "first", "X"), 0);
    ActivistListing listing = ListActivists();
    ASSERT_EQ(listing.Count, 1);
    EXPECT_STREQ(listing.Address[0], "z@b.org");
}

TEST(ActivistStore, OtherRootsReadAndWriteTheSameWay) {
    constexpr char Product[] = "Software\\Narvel\\Voxtally";
    ASSERT_EQ(WriteStringValue(HKEY_LOCAL_MACHINE, Product, "Serial", "12345678"), 0);
    // The size passed in sets the limit here: 10 bytes hold 9 characters and a terminator. The
    // 8-character serial fits, while the 10-character one fails and leaves the buffer as it was.
    char serial[10] = "unchanged";
    EXPECT_EQ(ReadStringValue(HKEY_LOCAL_MACHINE, Product, "Serial", serial, sizeof serial), 0);
    EXPECT_STREQ(serial, "12345678");

    ASSERT_EQ(WriteStringValue(HKEY_LOCAL_MACHINE, Product, "Serial", "1234567890"), 0);
    char kept[10] = "unchanged";
    EXPECT_NE(ReadStringValue(HKEY_LOCAL_MACHINE, Product, "Serial", kept, sizeof kept), 0);
    EXPECT_STREQ(kept, "unchanged");
    // Only its presence counts, since the position depends on what else the key holds.
    EXPECT_GE(FindValueIndex(HKEY_LOCAL_MACHINE, Product, "Serial"), 0);
}
