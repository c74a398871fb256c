// One person's contact record in memory: ten text fields of up to 127 characters.
#pragma once

inline constexpr int ActivistFieldSize = 128;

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
