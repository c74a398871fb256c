/*
 * Turns socket addresses into text and picks the address a request counts as coming from.
 * ClientAddress falls back to the peer unless the forwarded text passes IsIpAddress, so a
 * malformed header cannot put arbitrary text in its place.
 */
#include "web/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace voxserver {

bool IsIpAddress(const std::string& text) {
    // An IPv6 buffer is large enough for either family's result, and only the parse's success is
    // used.
    in6_addr buffer{};
    return inet_pton(AF_INET, text.c_str(), &buffer) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &buffer) == 1;
}

std::string AddressBlock(const std::string& client) {
    in6_addr v6{};
    if (client.find(':') == std::string::npos || inet_pton(AF_INET6, client.c_str(), &v6) != 1) {
        return client;
    }
    // Clearing the last 8 of 16 bytes leaves the network half: "2001:db8:1:2:3::9" becomes
    // "2001:db8:1:2::/64".
    std::memset(&v6.s6_addr[8], 0, 8);
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &v6, text, sizeof text);
    return std::string(text) + "/64";
}

std::string AddressText(const sockaddr* address) {
    // The preset dash also stands for an address of any other family.
    char text[INET6_ADDRSTRLEN] = "-";
    if (address && address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    } else if (address && address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    }
    return text;
}

std::string ClientAddress(const std::string& peer, const std::string& trustedProxy,
                          std::string_view forwardedFor) {
    if (trustedProxy.empty() || peer != trustedProxy || forwardedFor.empty()) {
        return peer;
    }
    size_t comma = forwardedFor.rfind(',');
    std::string_view last =
        comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) {
        last.remove_prefix(1);
    }
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) {
        last.remove_suffix(1);
    }
    // An address's text has at most 45 characters, so the cut loses no valid one and bounds the
    // copy.
    std::string forwarded(last.substr(0, INET6_ADDRSTRLEN));
    return IsIpAddress(forwarded) ? forwarded : peer;
}

} // namespace voxserver
