// What every answer of the web administration carries and every request must show: the
// security headers, the session cookie, and the checks of Host and Origin that keep another
// site's pages (or a name rebound to this address) from acting in a signed-in browser's name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "web/http_exchange.h"

namespace voxserver {

// The headers every admin answer carries: a Content-Security-Policy that allows no script and
// no inline style, no framing, no referrer to other sites ("no-referrer" would make browsers
// send "Origin: null" with the pages' own forms), no sniffing, no caching (HSTS over TLS).
void AddSecurityHeaders(HttpResponse& response, bool tls);

// The session cookie's name: "__Host-voxadmin" over TLS (bound to this origin, Secure), else
// "voxadmin".
const char* SessionCookieName(bool tls);
// The value of the cookie name in a Cookie header; "" when absent.
std::string_view CookieValue(std::string_view header, std::string_view name);
// The Set-Cookie value that hands the browser token: HttpOnly, SameSite=Strict, Path=/, and
// Secure over TLS; no expiry of its own (the server ends the session).
std::string SessionCookie(const std::string& token, bool tls);
// The Set-Cookie value that makes the browser drop the session cookie.
std::string ClearedSessionCookie(bool tls);

// Which origins the administration is reached at: its own scheme with the request's Host when
// that Host is an IP address or localhost (with any port), and those given (--admin-origin,
// "https://admin.example.org"), whose hosts are then accepted too.
struct AdminOrigins {
    bool tls = false;
    std::vector<std::string> extra; // scheme://host[:port], no path
};
// Whether host (the Host header) is one the administration answers to.
bool HostAccepted(const AdminOrigins& origins, std::string_view host);
// Whether origin (the Origin header) is the administration's own, for a request to host. A
// missing Origin is refused: browsers send it with every form they post.
bool OriginAccepted(const AdminOrigins& origins, std::string_view host, std::string_view origin);

} // namespace voxserver
