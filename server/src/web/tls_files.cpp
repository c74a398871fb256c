/*
 * Reads a certificate file and a key file whole into memory, each within a size bound, or tells
 * which one failed and why.
 */
#include "web/tls_files.h"

#include <fstream>

namespace voxserver {
namespace {

// A chain of a few certificates fits many times over.
constexpr size_t TlsFileMax = 1 << 20;

bool ReadPem(const std::string& path, const char* what, std::string& contents, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the " + std::string(what) + " " + path;
        return false;
    }
    // One byte beyond the limit is asked for: a file of 1048577 bytes or more fills it and is told
    // as too large.
    contents.assign(TlsFileMax + 1, '\0');
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    contents.resize(static_cast<size_t>(in.gcount()));
    // Reaching the end early sets the eof and fail bits, not bad, so a short file passes.
    if (in.bad()) {
        error = "cannot read the " + std::string(what) + " " + path;
        return false;
    }
    if (contents.empty() || contents.size() > TlsFileMax) {
        error = "the " + std::string(what) + " " + path +
                (contents.empty() ? " is empty" : " is too large");
        return false;
    }
    return true;
}

} // namespace

bool ReadTlsFiles(const std::string& certificateFile, const std::string& keyFile,
                  TlsIdentity& identity, std::string& error) {
    return ReadPem(certificateFile, "certificate", identity.certificate, error) &&
           ReadPem(keyFile, "key", identity.key, error);
}

} // namespace voxserver
