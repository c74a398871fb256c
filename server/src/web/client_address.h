// The client address a request is logged with: the peer's, or, when the peer is the trusted
// balancer in front, the address that balancer forwards.
#pragma once
#include <sys/socket.h>

#include <string>
#include <string_view>

namespace voxserver {

bool IsIpAddress(const std::string& text);
// What a limit per client counts by: an IPv6 address's /64 ("2001:db8:1:2::/64"), anything
// else as it stands.
std::string AddressBlock(const std::string& client);
// The address as text ("192.0.2.1", "2001:db8::1"); "-" when there is none.
std::string AddressText(const sockaddr* address);
// peer, unless it is trustedProxy (same text) and forwardedFor (X-Forwarded-For) ends with an
// IP address: that one, the address the balancer itself saw. Anything else the header holds is
// the client's own say and is not believed.
std::string ClientAddress(const std::string& peer, const std::string& trustedProxy,
                          std::string_view forwardedFor);

} // namespace voxserver
