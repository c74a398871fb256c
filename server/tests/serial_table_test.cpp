/*
 * Checks a hash table keyed by serials of up to sixteen characters: adding, finding, growing,
 * clearing and erasing, and how the key type treats empty and overlong text. The tests write a
 * distinct value through the pointer that adding returns and look the serial up again later, so
 * that a lost, merged or stale entry shows as a wrong value and not just a wrong count.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/serial_table.h"

namespace voxserver {
namespace {

// The zero defaults matter: several tests take a zero in newest as proof that an entry is fresh
// and not left over.
struct Entry {
    int64_t newest = 0;
    uint32_t slot = 0;
};

TEST(SerialTable, AnEntryIsAddedOnceAndFoundAgain) {
    SerialTable<Entry> table;
    EXPECT_EQ(table.Find(Serial16("A1")), nullptr) << "an empty table";
    auto [added, isNew] = table.FindOrAdd(Serial16("A1"));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(added->newest, 0) << "a new entry starts empty";
    // Written through the returned pointer and read back through two later lookups, which shows
    // that the pointer leads to the stored entry and not to a copy.
    added->newest = 7;
    auto [again, isNewAgain] = table.FindOrAdd(Serial16("A1"));
    EXPECT_FALSE(isNewAgain);
    EXPECT_EQ(again->newest, 7);
    ASSERT_NE(table.Find(Serial16("A1")), nullptr);
    EXPECT_EQ(table.Find(Serial16("A1"))->newest, 7);
    EXPECT_EQ(table.Find(Serial16("A2")), nullptr);
    EXPECT_EQ(table.Size(), 1u);
}

TEST(SerialTable, SerialsThatDifferInOneCharacterAreTwoEntries) {
    struct Case {
        const char* one;
        const char* other;
    };
    const Case cases[] = {
        {"A", "B"},
        {"A", "AA"},                              // a prefix
        {"0123456789ABCDEF", "0123456789ABCDEE"}, // the sixteenth character
        {"0123456789ABCDEF", "1123456789ABCDEF"}, // the first
        {"01234567", "012345678"},                // across the two halves of the key
        {"abc", "ABC"},                           // letter case
    };
    for (const Case& c : cases) {
        SerialTable<Entry> table;
        // Different values expose a merge: if the two serials were one key, the size would be 1
        // and the first lookup would return 2.
        table.FindOrAdd(Serial16(c.one)).first->newest = 1;
        table.FindOrAdd(Serial16(c.other)).first->newest = 2;
        EXPECT_EQ(table.Size(), 2u) << c.one << " " << c.other;
        EXPECT_EQ(table.Find(Serial16(c.one))->newest, 1) << c.one;
        EXPECT_EQ(table.Find(Serial16(c.other))->newest, 2) << c.other;
    }
}

TEST(SerialTable, SerialsThatShareAHalfAreAllKeptApart) {
    // Neighbouring slots hold keys alike in their first or last eight characters.
    SerialTable<Entry> table;
    for (int i = 0; i < 2000; ++i) {
        // Sixteen characters and the terminating NUL. For i = 5 the pair is "ABCDEFGH00000005" and
        // "00000005ABCDEFGH".
        char head[17];
        char tail[17];
        std::snprintf(head, sizeof head, "ABCDEFGH%08d", i);
        std::snprintf(tail, sizeof tail, "%08dABCDEFGH", i);
        ASSERT_TRUE(table.FindOrAdd(Serial16(head)).second) << head;
        ASSERT_TRUE(table.FindOrAdd(Serial16(tail)).second) << tail;
    }
    EXPECT_EQ(table.Size(), 4000u);
}

TEST(SerialTable, EveryEntryKeepsItsValueAsTheTableGrows) {
    SerialTable<Entry> table;
    char serial[17];
    for (int i = 0; i < 100000; ++i) {
        // Distinct multiples written in hexadecimal: i = 1 gives "1EEF", i = 2 gives "3DDE". The
        // largest product, 99999 * 7919 = 791,892,081, still fits an int.
        std::snprintf(serial, sizeof serial, "%X", i * 7919);
        auto [entry, isNew] = table.FindOrAdd(Serial16(serial));
        ASSERT_TRUE(isNew) << serial;
        // The pointer is used only within its own round; nothing here counts on it staying valid
        // after a later FindOrAdd.
        entry->newest = i;
        entry->slot = static_cast<uint32_t>(i) * 3;
    }
    EXPECT_EQ(table.Size(), 100000u);
    // Looks everything up only after the last insertion, so each entry must have survived all the
    // growth that came after it.
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(serial, sizeof serial, "%X", i * 7919);
        Entry* entry = table.Find(Serial16(serial));
        ASSERT_NE(entry, nullptr) << serial;
        EXPECT_EQ(entry->newest, i) << serial;
        EXPECT_EQ(entry->slot, static_cast<uint32_t>(i) * 3) << serial;
    }
    // Holds letters that are not hexadecimal digits, so it cannot be one of the serials added
    // above.
    EXPECT_EQ(table.Find(Serial16("NOTTHERE")), nullptr);
}

TEST(SerialTable, ClearForgetsEveryEntryAndTheTableWorksAfter) {
    SerialTable<Entry> table;
    for (int i = 0; i < 1000; ++i) {
        table.FindOrAdd(Serial16("S" + std::to_string(i))).first->newest = 5;
    }
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Find(Serial16("S1")), nullptr);
    // Every entry held 5 before the clear, so a slot reused without being reset would show here.
    auto [entry, isNew] = table.FindOrAdd(Serial16("S1"));
    EXPECT_TRUE(isNew);
    EXPECT_EQ(entry->newest, 0) << "not the value from before the clear";
}

TEST(SerialTable, AnErasedEntryIsGoneAndEveryOtherStillFound) {
    // Tables of 64 slots (runs often wrap past the end) and of 8,192 (long runs).
    for (int count : {30, 3000}) {
        SerialTable<Entry> table;
        for (int i = 0; i < count; ++i) {
            table.FindOrAdd(Serial16("E" + std::to_string(i))).first->newest = i;
        }
        int erased = 0;
        // Takes out every third serial: 10 of 30, leaving 20, and 1,000 of 3,000, leaving 2,000.
        for (int i = 0; i < count; i += 3) {
            EXPECT_TRUE(table.Erase(Serial16("E" + std::to_string(i)))) << i;
            ++erased;
        }
        EXPECT_FALSE(table.Erase(Serial16("E0"))) << "erased already";
        EXPECT_FALSE(table.Erase(Serial16("X1"))) << "never there";
        EXPECT_EQ(table.Size(), static_cast<size_t>(count - erased));
        // Checks the survivors as well as the erased, since a careless erase in a run of slots can
        // cut off entries stored further along it.
        for (int i = 0; i < count; ++i) {
            Entry* entry = table.Find(Serial16("E" + std::to_string(i)));
            if (i % 3 == 0) {
                EXPECT_EQ(entry, nullptr) << count << " " << i;
            } else {
                ASSERT_NE(entry, nullptr) << count << " " << i;
                EXPECT_EQ(entry->newest, i);
            }
        }
        // E3 was among those erased and had held 3, so a zero shows that the old value did not
        // come back.
        auto [back, isNew] = table.FindOrAdd(Serial16("E3"));
        EXPECT_TRUE(isNew) << "an erased serial comes back as a new entry";
        EXPECT_EQ(back->newest, 0);
    }
}

// An empty serial is no key: FindOrAdd gives a null pointer for it and adds nothing, so a caller
// that may have one must check the pointer before using it.
TEST(SerialTable, NoSerialIsNeverAdded) {
    SerialTable<Entry> table;
    EXPECT_EQ(table.FindOrAdd(Serial16("")).first, nullptr);
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Find(Serial16("")), nullptr);
}

// Anything past the sixteenth character is cut off, so two longer texts that begin alike are the
// same key. A shorter text comes back from View() without padding.
TEST(SerialTable, ALongerTextKeepsItsFirstSixteenCharacters) {
    EXPECT_EQ(Serial16("0123456789ABCDEFGH").View(), "0123456789ABCDEF");
    EXPECT_EQ(Serial16("0123456789ABCDEFGH"), Serial16("0123456789ABCDEF"));
    EXPECT_EQ(Serial16("AB12").View(), "AB12");
}

} // namespace
} // namespace voxserver
