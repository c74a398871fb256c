// The honorifics of the contact page's buttons: a record's "hon" digit 0..4 stands for one of
// them, and a vote carries its text.
#pragma once

inline constexpr int HonorificCount = 5;
// Defined once in its source file: as an inline variable, the program's link-time optimisation
// drops its section and the linker warns about it.
extern const char* const Honorifics[HonorificCount];

// The honorific sent for a record's "hon" digit, or "" for any other value.
const char* HonorificText(const char* hon);
