#include "web/https_redirect.h"

#include <cstdio>

#include "web/web_pages.h"

namespace voxserver {
namespace {

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

// The host of a Host header without its port: a name or IPv4 address, or an IPv6 address in
// brackets. Empty when it is anything else: the header is the client's, the address ours.
std::string_view HostOf(std::string_view header) {
    if (header.starts_with('[')) {
        size_t close = header.find(']');
        if (close == std::string_view::npos || close < 3 ||
            header.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF:.") !=
                std::string_view::npos) {
            return {};
        }
        return header.substr(0, close + 1);
    }
    std::string_view host = header.substr(0, header.find(':'));
    if (host.empty() || host.size() > 253) {
        return {};
    }
    for (char c : host) {
        if (!IsNameCharacter(c)) {
            return {};
        }
    }
    return host;
}

void AppendEncoded(std::string& out, std::string_view text) {
    for (char c : text) {
        if (IsNameCharacter(c) || c == '_' || c == '~') {
            out += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        }
    }
}

// The request's path and query as a URL's, encoded again from the decoded parts.
std::string TargetOf(const HttpRequest& req) {
    std::string target;
    for (char c : req.path) {
        // The path keeps its slashes; what could end it or start a query is escaped.
        if (c == '/') {
            target += c;
        } else {
            AppendEncoded(target, std::string_view(&c, 1));
        }
    }
    if (target.empty() || target[0] != '/') {
        target.insert(0, "/");
    }
    char separator = '?';
    for (const auto& [name, value] : req.query) {
        target += separator;
        AppendEncoded(target, name);
        target += '=';
        AppendEncoded(target, value);
        separator = '&';
    }
    return target;
}

} // namespace

std::string HttpsAddress(std::string_view host, int port, std::string_view target) {
    std::string address = "https://";
    address += host;
    if (port != 443) {
        address += ":" + std::to_string(port);
    }
    address += target;
    return address;
}

HttpResponse HttpsRedirect(const HttpRequest& req, std::string_view fallbackHost, int httpsPort) {
    std::string_view host = HostOf(req.host);
    std::string fallback(fallbackHost);
    if (host.empty()) {
        if (fallback.find(':') != std::string::npos) {
            fallback = "[" + fallback + "]";
        }
        host = fallback;
    }
    std::string location = HttpsAddress(host, httpsPort, TargetOf(req));
    HttpResponse res;
    res.status = req.method == "GET" ? 301 : 308;
    res.location = location;
    res.Set("<!DOCTYPE html>\n<title>Moved</title>\n<p>This site is served over HTTPS: <a href=\"" +
                location + "\">" + location + "</a></p>\n",
            HtmlType);
    return res;
}

} // namespace voxserver
