// The answer of the plain-HTTP port of a server that serves HTTPS: every request is sent to the
// same path on the HTTPS port, and nothing else is ever served in the clear.
#pragma once
#include <string>
#include <string_view>

#include "web/http_exchange.h"

namespace voxserver {

// 301 for GET and HEAD, 308 for any other method (a browser sends a form again, over HTTPS).
// The host is the request's Host header when it names a host, else fallbackHost.
HttpResponse HttpsRedirect(const HttpRequest& req, std::string_view fallbackHost, int httpsPort);

// The https:// address of target (a path with its query) on host and port; 443 is left out.
std::string HttpsAddress(std::string_view host, int port, std::string_view target);

} // namespace voxserver
