// The checks a program file passes before it is published as a release: an Authenticode
// signature by the organisation's publisher (verified by osslsigncode), version information
// (read by exiftool) that names this program and the version given.
#pragma once
#include <string>

namespace voxserver {

// Whom a release must be signed by: the publisher's certificate (its signing certificate is
// pinned), the authority its chain must lead to, or both. PEM or DER files.
struct ReleaseTrust {
    std::string publisherCertificate;
    std::string authority; // empty: the system's certificate authorities
};

inline constexpr char ReleaseProductName[] = "Voxtally";
inline constexpr char SystemAuthorities[] = "/etc/ssl/certs/ca-certificates.crt";

// True when the file at path may be published as version; otherwise error says why, naming
// the file.
bool CheckReleaseFile(const std::string& path, const std::string& version,
                      const ReleaseTrust& trust, std::string& error);

} // namespace voxserver
