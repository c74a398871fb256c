/*
 * Decides whether a program file may be published by running external tools and reading what they
 * print. CheckReleaseFile first demands a publisher certificate or an authority, then has
 * CheckSignature question osslsigncode, and only after that passes has CheckVersionInfo question
 * exiftool. The first failure ends the run, and its reason is left in error. Results are
 * recognised by the tools' own wording, so a tool that words its output differently changes what
 * is accepted or how a refusal reads.
 */
#include "campaign/release_check.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/tool_run.h"

namespace voxserver {
namespace {

// Splits at newlines and drops one carriage return at a line's end, so "a\r\nb\n" gives "a" and
// "b". A final newline adds no empty line, but empty lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Text of spaces and tabs alone gives an empty string; without that case, substr would be called
// with npos and throw.
std::string Trimmed(std::string text) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The value after "Name:" on the first line that has it.
std::string Field(const std::string& output, const std::string& name) {
    for (const std::string& line : Lines(output)) {
        // The name may stand anywhere in the line, so indented output matches too: "  Subject:
        // /CN=X" gives "/CN=X" for Subject.
        size_t at = line.find(name + ":");
        if (at != std::string::npos) {
            return Trimmed(line.substr(at + name.size() + 1));
        }
    }
    return "";
}

bool Has(const std::string& output, const char* text) {
    return output.find(text) != std::string::npos;
}

// The SHA-256 fingerprint of a certificate file (PEM, else DER), as osslsigncode takes it.
bool CertificateHash(const std::string& certificate, std::string& hash, std::string& subject,
                     std::string& error) {
    for (const char* form : {"PEM", "DER"}) {
        ToolResult run = RunTool({"openssl", "x509", "-inform", form, "-in", certificate, "-noout",
                                  "-fingerprint", "-sha256", "-subject", "-nameopt", "compat"});
        if (!run.started) {
            error = "openssl is not installed (scripts/bootstrap installs it)";
            return false;
        }
        // A failed run only means the file is not in this form, so DER is still tried after PEM
        // before the file is refused.
        if (run.exitCode != 0) {
            continue;
        }
        for (const std::string& line : Lines(run.output)) {
            size_t equals = line.find('=');
            // Both spellings are accepted because OpenSSL releases differ in the case of the
            // digest's name. The colons go, so "AB:CD" becomes "ABCD", the form that follows
            // "sha256:" in the verify command.
            if (line.rfind("sha256 Fingerprint=", 0) == 0 ||
                line.rfind("SHA256 Fingerprint=", 0) == 0) {
                hash = line.substr(equals + 1);
                hash.erase(std::remove(hash.begin(), hash.end(), ':'), hash.end());
            } else if (line.rfind("subject=", 0) == 0) {
                // The subject serves only to name the expected publisher when another one signed
                // the file.
                subject = Trimmed(line.substr(equals + 1));
            }
        }
        if (!hash.empty()) {
            return true;
        }
    }
    error = certificate + " is not a certificate (PEM or DER)";
    return false;
}

bool CheckSignature(const std::string& path, const ReleaseTrust& trust, std::string& error) {
    std::vector<std::string> verify = {
        "osslsigncode", "verify",  "-in",
        path,           "-CAfile", trust.authority.empty() ? SystemAuthorities : trust.authority};
    std::string publisher;
    if (!trust.publisherCertificate.empty()) {
        std::string hash;
        if (!CertificateHash(trust.publisherCertificate, hash, publisher, error)) {
            return false;
        }
        // The pin is added to the chain check and does not replace it: another certificate issued
        // by the same authority is refused.
        verify.push_back("-require-leaf-hash");
        verify.push_back("sha256:" + hash);
    }
    ToolResult run = RunTool(verify);
    if (!run.started) {
        error = "osslsigncode is not installed (scripts/bootstrap installs it)";
        return false;
    }
    const std::string& said = run.output;
    // The exit code alone does not decide; the output must also say the verification is ok and
    // mention no mismatch.
    if (run.exitCode == 0 && Has(said, "Signature verification: ok") && !Has(said, "MISMATCH")) {
        return true;
    }
    // From here on only the wording of the refusal is chosen, since each case returns false. The
    // specific findings are tested before the general one about the authorities, which also covers
    // output that names no signer.
    std::string signer = Field(said, "Subject");
    // osslsigncode 2.9 says "unsupported input file type"; 2.5, Debian 12's own, "Corrupt DOS
    // file" or "Corrupt PE file".
    if (Has(said, "unsupported input file type") || Has(said, "Corrupt DOS file") ||
        Has(said, "Corrupt PE file")) {
        error = path + " is not a Windows program osslsigncode can read";
    } else if (Has(said, "No signature found")) {
        error = path + " carries no Authenticode signature";
    } else if (Has(said, "MISMATCH")) {
        error = path + " was changed after it was signed: its signature does not match its "
                       "contents";
    } else if (Has(said, "Leaf hash match: failed")) {
        error = path + " is signed by another publisher (" + signer + "), not by " + publisher;
    } else {
        error =
            path + ": its signature" + (signer.empty() ? "" : " by " + signer) +
            " does not verify against " +
            (trust.authority.empty() ? std::string("the system's authorities") : trust.authority);
    }
    return false;
}

bool CheckVersionInfo(const std::string& path, const std::string& version, std::string& error) {
    ToolResult run = RunTool({"exiftool", "-args", "-charset", "utf8", "-File:FileType",
                              "-EXE:ProductName", "-EXE:FileVersion", "-EXE:ProductVersion", path});
    if (!run.started) {
        error = "exiftool is not installed (scripts/bootstrap installs it)";
        return false;
    }
    std::map<std::string, std::string> tags;
    for (const std::string& line : Lines(run.output)) {
        // With -args exiftool prints "-ProductName=Voxtally", stored here as ProductName with the
        // value Voxtally. The split is at the first equals sign, so a value may contain others.
        size_t equals = line.find('=');
        if (line.rfind("-", 0) == 0 && equals != std::string::npos) {
            tags[line.substr(1, equals - 1)] = line.substr(equals + 1);
        }
    }
    // A missing FileType reads as empty text through the map's operator and is refused like a
    // wrong one.
    if (run.exitCode != 0 || tags["FileType"] != "Win32 EXE") {
        error = path + " is not a 32-bit Windows program";
        return false;
    }
    // Asking with count tells a missing product name from a different one, so each gets its own
    // message.
    if (!tags.count("ProductName")) {
        error = path + " carries no version information naming its product";
        return false;
    }
    if (tags["ProductName"] != ReleaseProductName) {
        error = path + " is not " + ReleaseProductName + ": its version information names \"" +
                tags["ProductName"] + "\"";
        return false;
    }
    for (const char* tag : {"ProductVersion", "FileVersion"}) {
        if (tags[tag] != version) {
            error = path + " is version \"" + tags[tag] + "\" (its " + tag + "), not " + version;
            return false;
        }
    }
    return true;
}

} // namespace

bool CheckReleaseFile(const std::string& path, const std::string& version,
                      const ReleaseTrust& trust, std::string& error) {
    // With neither given, the system's authorities would be the only measure, and a valid
    // signature by any publisher they vouch for would pass.
    if (trust.publisherCertificate.empty() && trust.authority.empty()) {
        error = "name the organisation's publisher: --publisher CERTIFICATE (its code-signing "
                "certificate) and/or --authority CA (the authority its chain leads to)";
        return false;
    }
    return CheckSignature(path, trust, error) && CheckVersionInfo(path, version, error);
}

} // namespace voxserver
