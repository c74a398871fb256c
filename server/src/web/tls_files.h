// The certificate and key files of a server that serves HTTPS, read whole at the start and
// again at each renewal.
#pragma once
#include <string>

#include "web/http_front.h"

namespace voxserver {

// False, with a message naming the file, when either cannot be read or is empty or too large
// to be one. Whether they are a certificate and its key is the TLS library's to say.
bool ReadTlsFiles(const std::string& certificateFile, const std::string& keyFile,
                  TlsIdentity& identity, std::string& error);

} // namespace voxserver
