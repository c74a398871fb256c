// How the web administration answers a request: the Host it was sent to, the route, the
// session, the role, the Origin and CSRF token of a change, then the page's handler; the
// security headers on every answer, whatever it is.
#pragma once
#include "web/admin/admin_call.h"
#include "web/http_exchange.h"

namespace voxserver {

HttpResponse AnswerAdmin(AdminContext& admin, const HttpRequest& request);

// The session of the request's cookie into call.session and call.token; false when there is
// no valid one (an expired one is ended).
bool FindSession(AdminCall& call);

} // namespace voxserver
