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

// The honorific sent for a record's "hon" digit, or "" for any other value.
const char* HonorificText(const char* hon);
