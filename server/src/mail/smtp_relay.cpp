/*
 * Turns the operator's text for a relay into an SmtpRelay and adds a login to it. ParseRelay
 * strips the scheme and sets the default port, SplitHostPort then fills in the host and overrides
 * the port if one is written, and requireTls is derived last from the host found.
 * LoadRelayCredentials is a separate step that leaves relay untouched unless both a user and a
 * password are at hand.
 */
#include "mail/smtp_relay.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace voxserver {
namespace {

// Five digits at most keep atoi within int; "99999" is parsed and then refused by the range. The
// digit check refuses the signs and spaces atoi would let pass.
bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    port = std::atoi(text.c_str());
    return port >= 1 && port <= 65535;
}

// Splits "host[:port]" or "[address]:port"; the port stays as it is when absent.
bool SplitHostPort(const std::string& text, SmtpRelay& relay, std::string& error) {
    std::string portText;
    if (text.starts_with("[")) {
        size_t close = text.find(']');
        if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
            error = "the relay is written host:port or [address]:port";
            return false;
        }
        // With "[::1]:2525" close is 4: the host is the 3 characters from 1, "::1", and the port
        // text starts at 6.
        relay.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            portText = text.substr(close + 2);
        }
    } else {
        // An IPv6 address without brackets fails: "::1" leaves an empty host, "fe80::1" the port
        // text ":1".
        size_t colon = text.find(':');
        relay.host = text.substr(0, colon);
        if (colon != std::string::npos) {
            portText = text.substr(colon + 1);
        }
    }
    if (relay.host.empty() || relay.host.find_first_of("/@ ?#[]") != std::string::npos) {
        error = "the relay needs a host";
        return false;
    }
    // "host:" has an empty port text too, but is refused instead of taking the default.
    if (!portText.empty() || text.ends_with(":")) {
        if (!ParsePort(portText, relay.port)) {
            error = "the relay is written host:port";
            return false;
        }
    }
    return true;
}

} // namespace

bool IsLoopbackHost(const std::string& host) {
    unsigned char address[16];
    if (inet_pton(AF_INET, host.c_str(), address) == 1) {
        return address[0] == 127;
    }
    if (inet_pton(AF_INET6, host.c_str(), address) == 1) {
        static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::equal(address, address + 16, loopback);
    }
    return host == "localhost";
}

bool ParseRelay(const std::string& text, SmtpRelay& relay, std::string& error) {
    std::string rest = text;
    relay.implicitTls = false;
    if (rest.starts_with("smtps://")) {
        relay.implicitTls = true;
        rest.erase(0, 8);
    } else if (rest.starts_with("smtp://")) {
        rest.erase(0, 7);
    } else if (rest.find("://") != std::string::npos) {
        error = "the relay is smtp://host:port or smtps://host:port";
        return false;
    }
    relay.port = relay.implicitTls ? 465 : 25;
    if (!SplitHostPort(rest, relay, error)) {
        return false;
    }
    relay.requireTls = !IsLoopbackHost(relay.host);
    return true;
}

bool LoadRelayCredentials(const std::string& user, const std::string& passwordFile,
                          SmtpRelay& relay, std::string& error) {
    std::string password;
    if (!passwordFile.empty()) {
        std::ifstream in(passwordFile, std::ios::binary);
        if (!in) {
            error = "cannot read the relay's password from " + passwordFile;
            return false;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Without a line end find_first_of gives npos and the whole text is taken; cutting at \r
        // as well keeps a CRLF file's password intact.
        password = text.substr(0, text.find_first_of("\r\n"));
    } else if (const char* value = std::getenv(RelayPasswordVariable)) {
        password = value;
    }
    if (user.empty()) {
        if (!passwordFile.empty()) {
            error = "--smtp-password-file needs --smtp-user";
            return false;
        }
        return true; // no AUTH; a password left in the environment is not used
    }
    if (password.empty()) {
        error = "--smtp-user needs a password: --smtp-password-file FILE or " +
                std::string(RelayPasswordVariable) + " in the environment";
        return false;
    }
    relay.user = user;
    relay.password = password;
    return true;
}

} // namespace voxserver
