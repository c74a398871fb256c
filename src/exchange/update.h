// The program update: download, base64 decoding, signature test and start of "voxnew.exe".
#pragma once
#include <cstddef>

inline constexpr char UpdatePath[] = "C:\\Program Files\\Narvel\\Voxtally\\voxnew.exe";

void CmdDownloadUpdate(int command);
// body points into the response buffer (which it may rewrite); length bytes were received.
void ApplyUpdate(char* body, size_t length);
// True when the file's Authenticode signature is valid and its signer is the running program's.
bool UpdateIsTrusted(const char* path);
