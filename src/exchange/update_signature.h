// The signature test of a downloaded update. Every call into wintrust and crypt32 is made in
// update_signature.cpp and nowhere else.
#pragma once

// True when the file's Authenticode signature is valid and its signer is the publisher of the
// running program.
bool UpdateIsTrusted(const char* path);
