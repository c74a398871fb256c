// Base64 encoding, for the organisation's server and the tests; the program itself only decodes.
#pragma once
#include <cstddef>
#include <string>

// Encodes bytes in base64 with "=" padding, in lines of lineLength characters separated by
// CR LF (lineLength 0: one line).
std::string EncodeBase64(const unsigned char* data, size_t length, size_t lineLength);
