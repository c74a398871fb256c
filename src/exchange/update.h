// The program update: download, base64 decoding, signature test and start of "voxnew.exe".
#pragma once
#include <cstddef>

inline constexpr char UpdatePath[] = "C:\\Program Files\\Narvel\\Voxtally\\voxnew.exe";

inline constexpr char UpdateDecodeFailedText[] =
    "Decode of update not successful.  Please \"Go To The Home Site Index Page\"under the "
    "\"Current Priority Actions\" menu to download the latest version of the program directly.";
inline constexpr char UpdateUnavailableText[] =
    "No program update can be downloaded now: the server has not announced its size.  Please "
    "select \"Refresh/Enable Menu Above\" under the \"Current Priority Actions\" menu and try "
    "again.";
inline constexpr char UpdateTooLargeText[] =
    "Not enough memory on this computer to download the program update.";
// The smallest response that can hold an update: a status line, the empty line, the eight
// characters of the length field and the zero byte after the response.
inline constexpr size_t SmallestUpdateSize = sizeof "HTTP/1.0 200 OK\r\n\r\n" - 1 + 8 + 1;

void CmdDownloadUpdate(int command);
// body points into the response buffer (which it may rewrite); length bytes were received.
void ApplyUpdate(char* body, size_t length);
