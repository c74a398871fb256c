// The honorifics of the contact page's buttons: a record's "hon" digit 0..4 stands for one of
// them, and a vote carries its text.
#pragma once

inline constexpr int HonorificCount = 5;
inline constexpr const char* Honorifics[HonorificCount] = {"Mr.", "Mrs.", "Ms.", "Miss", "Dr."};

// The honorific sent for a record's "hon" digit, or "" for any other value.
const char* HonorificText(const char* hon);
