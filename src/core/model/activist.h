// One person's contact record in memory: ten text fields of up to 127 characters.
#pragma once

inline constexpr int ActivistFieldSize = 128;

// Where the records are kept, under HKEY_CURRENT_USER: one key per address under the activists
// key, whose value "last" names the current one.
inline constexpr char ActivistsKeyPath[] = "Software\\Narvel\\Voxtally\\activists";
inline constexpr char RecordPrefix[] = "Software\\Narvel\\Voxtally\\activists\\";

struct Activist {
    char email[ActivistFieldSize];
    char hon[ActivistFieldSize];
    char first[ActivistFieldSize];
    char last[ActivistFieldSize];
    char addr[ActivistFieldSize];
    char apt[ActivistFieldSize];
    char city[ActivistFieldSize];
    char state[ActivistFieldSize];
    char zip5[ActivistFieldSize];
    char phone[ActivistFieldSize];
};

// A text field of the record.
using ActivistField = char (Activist::*)[ActivistFieldSize];

// A record's values in the order a save writes them; the address is the record's key.
struct RecordValue {
    const char* Name;
    ActivistField Field;
};
inline constexpr RecordValue RecordValues[] = {
    {"hon", &Activist::hon},     {"first", &Activist::first}, {"last", &Activist::last},
    {"addr", &Activist::addr},   {"apt", &Activist::apt},     {"city", &Activist::city},
    {"state", &Activist::state}, {"zip5", &Activist::zip5},   {"phone", &Activist::phone},
};
