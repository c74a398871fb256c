// General text routines on zero-terminated byte strings in the ANSI code page.
// Bytes compare as unsigned values; character classes are plain ASCII.
#pragma once
#include <cstdint>

// One step of the minimal standard generator: (16807 * x) mod 2147483647.
uint32_t ParkMillerNext(uint32_t x);
// 1 for TAB, LF, CR and space (the low byte of c alone counts), else 0.
int IsBlank(uint32_t c);
// Byte-wise comparison: +1 when first sorts before second, -1 when after, 0 when equal.
int32_t CompareText(const char* first, const char* second);
// Eight upper-case hexadecimal digits and the terminator (9 bytes).
void FormatHex32(uint32_t value, char* destination);
// Copies only the letters, digits and spaces of source; destination needs strlen(source) + 1.
void KeepAlnumSpace(char* destination, const char* source);
// Copies field number index (from 0) of a '~'-separated text; an index past the last field
// gives an empty text. destination needs strlen(source) + 1.
void ExtractTildeField(char* destination, const char* source, int32_t index);
// Sets count bytes to zero.
void ZeroFill(void* buffer, uint32_t count);
// Copies source with its terminator; returns the bytes written, terminator included.
uint32_t CopyCounting(char* destination, const char* source);
// Turns 'A'-'Z' into 'a'-'z' in place; scratch must hold the whole text.
void LowerCaseCopy(char* text, char* scratch);
// Removes leading and trailing blanks in place; scratch must hold the whole text and is left
// holding an empty text.
void TrimBlanks(char* text, char* scratch);
