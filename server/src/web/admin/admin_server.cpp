/*
 * Translates the administration's listening options into those of the HTTP front and has
 * AnswerAdmin reply to each request.
 */
#include "web/admin/admin_server.h"

#include "web/admin/admin_dispatch.h"

namespace voxserver {

bool AdminServer::Start(AdminListen listen, std::string& error) {
    context_.tls = listen.tls.has_value();
    // Both flags must agree: one picks the cookie's name and attributes, the other the scheme a
    // form's Origin must have.
    context_.origins.tls = context_.tls;
    HttpFrontOptions front;
    front.host = listen.host;
    front.port = listen.port;
    // A few people at once: the pages wait for the database and for password hashing.
    front.threads = 2;
    front.requestDeadline = listen.requestDeadline;
    front.connectionsPerAddress = 64;
    front.bodyMax = listen.bodyMax;
    front.sessionHeaders = true;
    front.trustedProxy = listen.trustedProxy;
    front.tls = std::move(listen.tls);
    front.answered = std::move(listen.answered);
    front.problem = std::move(listen.problem);
    // The handler keeps this, so the server must stay in place while it listens. front_ is
    // declared after context_ and is therefore destroyed first.
    front.handler = [this](const HttpRequest& request, HttpReply reply) {
        reply.Send(AnswerAdmin(context_, request));
    };
    return front_.Start(std::move(front), error);
}

} // namespace voxserver
