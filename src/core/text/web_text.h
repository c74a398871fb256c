// Address and web text routines: e-mail and ZIP checks, address lists, markup, URL encoding and
// HTTP framing. Same conventions as text_routines.h.
#pragma once
#include <cstddef>
#include <cstdint>

// The working buffer of NormalizeAddressList holds one candidate of up to 127 bytes.
inline constexpr size_t AddressWorkSize = 128;

// The byte folded to lower case when it is an address byte, else 0.
uint32_t FoldEmailChar(uint32_t c);
// 0 when text is an acceptable lower-case e-mail address, 1 when not.
int CheckEmailFormat(const char* text);
// 0 when text is exactly five digits, 1 otherwise.
int CheckZip5(const char* text);
// Keeps the acceptable addresses of a free text, lower-cased, one per line ended by CR LF, in
// input order; a candidate longer than AddressWorkSize - 1 bytes is dropped whole. The result is
// at most strlen(text) + (addresses kept) + 1 long, so the text's buffer needs one byte more than
// that; scratch must hold the whole text. work collects one candidate: with a buffer of its own,
// each caller (a server's thread) can run it at the same time as the others.
void NormalizeAddressListWith(char* text, char* scratch, char (&work)[AddressWorkSize]);
// The program's routine: the same over its one shared working buffer. Not re-entrant.
void NormalizeAddressList(char* text, char* scratch);
// Sorts the CR LF-ended lines ascending (unsigned bytes) and removes duplicates; the byte after
// each CR is taken as its LF. What follows the last such pair is discarded (so is a last line
// whose CR is the text's final byte); a text without any CR is left as it is. Never lengthens
// the text. lineTable needs one entry per line plus one.
void SortUniqueLines(char* text, char* scratch, char** lineTable);
// Drops tags (an unclosed one ends the text) and '0' CR LF, turns a lone LF into CR LF. The
// text's buffer needs one extra byte per lone LF; scratch must hold the whole text.
void StripMarkup(char* text, char* scratch);
// Percent-encodes every byte but letters, digits, '-', '_' and '@'. destination needs
// 3 * strlen(source) + 1 bytes.
void UrlEncode(char* destination, const char* source);
// Offset of the body after the header's CR LF CR LF within the first length bytes, or 0.
int32_t FindHttpBody(const char* buffer, int32_t length);
// Copies the word between the first and the second space into destination, cut to
// destinationSize - 1 bytes.
void ExtractStatusToken(const char* source, char* destination, size_t destinationSize);
