/*
 * Builds the headers and cookies the administration sends and judges the Host, Origin and Cookie
 * headers it receives. The functions keep no state; what they need to know about TLS and further
 * origins is passed in. Host is checked first, and the Origin check repeats that before it trusts
 * the Host enough to build the expected origin from it. The cookie's name depends on TLS, so
 * setting, clearing and reading it must be given the same flag.
 */
#include "web/admin/admin_security.h"

#include "web/client_address.h"

namespace voxserver {
namespace {

// form-action, frame-ancestors and base-uri do not fall back to default-src, so each has to be
// named here.
constexpr char ContentSecurityPolicy[] =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

// The host of a Host header or an origin's authority, without the port and brackets.
std::string_view HostPart(std::string_view authority) {
    // An IPv6 address has colons of its own, hence the brackets: "[::1]:8443" gives "::1". A
    // bracket never closed gives "", which HostAccepted has then already refused by its port
    // check.
    if (authority.starts_with('[')) {
        size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string_view()
                                               : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

// A port after the host, if any, is all digits.
bool PortPartValid(std::string_view authority) {
    size_t close = authority.starts_with('[') ? authority.find(']') : 0;
    if (close == std::string_view::npos) {
        return false;
    }
    // Searching from the closing bracket skips the address's own colons. In "[::1]:8443" the
    // bracket is at 4 and the colon at 5, leaving "8443"; "localhost:" leaves an empty port and is
    // refused, as is a bare "::1", whose port would be ":1".
    size_t colon = authority.find(':', close);
    if (authority.starts_with('[') && close + 1 < authority.size() && authority[close + 1] != ':') {
        return false;
    }
    if (colon == std::string_view::npos) {
        return true;
    }
    std::string_view port = authority.substr(colon + 1);
    return !port.empty() && port.size() <= 5 &&
           port.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view AuthorityOf(std::string_view origin) {
    size_t scheme = origin.find("://");
    return scheme == std::string_view::npos ? std::string_view() : origin.substr(scheme + 3);
}

} // namespace

void AddSecurityHeaders(HttpResponse& response, bool tls) {
    response.headers.insert(response.headers.end(),
                            {{"Content-Security-Policy", ContentSecurityPolicy},
                             {"X-Frame-Options", "DENY"},
                             {"Referrer-Policy", "same-origin"},
                             {"X-Content-Type-Options", "nosniff"},
                             {"Cache-Control", "no-store"},
                             {"Cross-Origin-Opener-Policy", "same-origin"},
                             {"Cross-Origin-Resource-Policy", "same-origin"}});
    // Browsers ignore this header over plain HTTP; the age is 365 days in seconds.
    if (tls) {
        response.headers.emplace_back("Strict-Transport-Security", "max-age=31536000");
    }
}

const char* SessionCookieName(bool tls) {
    return tls ? "__Host-voxadmin" : "voxadmin";
}

// The first pair of that name wins, and only its first "=" separates, so a value may contain more
// of them. The result points into header and lives no longer than it does.
std::string_view CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (pair.starts_with(' ') || pair.starts_with('\t')) {
            pair.remove_prefix(1);
        }
        size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            return pair.substr(equals + 1);
        }
    }
    return {};
}

std::string SessionCookie(const std::string& token, bool tls) {
    return std::string(SessionCookieName(tls)) + "=" + token +
           "; Path=/; HttpOnly; SameSite=Strict" + (tls ? "; Secure" : "");
}

// Browsers reject a "__Host-" cookie without Secure and Path=/, even one meant to delete it, so
// these attributes must match those of SessionCookie.
std::string ClearedSessionCookie(bool tls) {
    return std::string(SessionCookieName(tls)) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" +
           (tls ? "; Secure" : "");
}

bool HostAccepted(const AdminOrigins& origins, std::string_view host) {
    if (host.empty() || !PortPartValid(host)) {
        return false;
    }
    std::string name(HostPart(host));
    if (name == "localhost" || IsIpAddress(name)) {
        return true;
    }
    for (const std::string& extra : origins.extra) {
        // Compared with the port included: an origin listed without a port does not match a Host
        // that names one. An entry lacking "://" gives "" and matches nothing, since host is not
        // empty here.
        if (AuthorityOf(extra) == host) {
            return true;
        }
    }
    return false;
}

bool OriginAccepted(const AdminOrigins& origins, std::string_view host, std::string_view origin) {
    if (origin.empty() || !HostAccepted(origins, host)) {
        return false;
    }
    // Listed origins are compared whole, so one may be https while this listener itself speaks
    // plain HTTP.
    for (const std::string& extra : origins.extra) {
        if (origin == extra) {
            return true;
        }
    }
    std::string own = std::string(origins.tls ? "https://" : "http://") + std::string(host);
    return origin == own;
}

} // namespace voxserver
