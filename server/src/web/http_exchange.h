// One request and its response as the handlers see them, whatever HTTP library carries them.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace voxserver {

// One part of a multipart/form-data body: a form's field, or a file chosen in it.
struct FormPart {
    std::string name;
    std::string fileName; // empty for a field that is not a file
    std::string contentType;
    std::string data;
};

// The views are into the front end's own copy of the request, kept until its response is sent.
struct HttpRequest {
    std::string method;    // "GET", "POST", ...; HEAD comes as GET (the front end drops the body)
    std::string_view path; // without the query
    std::vector<std::pair<std::string_view, std::string_view>> query; // decoded, in order
    std::string contentType;
    std::string host;   // the Host header, as the client sent it
    std::string client; // the client's address, as the log gives it
    // Read only by a front end that asks for them (HttpFrontOptions::sessionHeaders).
    std::string cookie; // the Cookie header
    std::string origin; // the Origin header
    std::string body;
    bool bodyTooLarge = false; // the body passed the front end's limit and was not kept
    // A multipart/form-data body comes decoded into its parts (body stays empty); partsBroken
    // when it could not be read whole.
    std::vector<FormPart> parts;
    bool partsBroken = false;
    std::chrono::steady_clock::time_point arrived; // when its headers were in

    // The first value given for name; empty when absent.
    std::string_view Param(std::string_view name) const {
        for (const auto& [key, value] : query) {
            if (key == name) {
                return value;
            }
        }
        return {};
    }
    // The first part named name; nullptr when absent.
    const FormPart* Part(std::string_view name) const {
        for (const FormPart& part : parts) {
            if (part.name == name) {
                return &part;
            }
        }
        return nullptr;
    }
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    int retryAfter = 0; // seconds, sent as Retry-After; 0: none
    std::string body;
    // Bytes shared with a cache (the feed, the update): sent in place of body when set.
    std::shared_ptr<const std::string> sharedBody;
    std::string location;                                     // set: sent as the Location header
    std::vector<std::pair<std::string, std::string>> headers; // sent as they are, besides

    void Set(std::string content, std::string type) {
        body = std::move(content);
        contentType = std::move(type);
    }
    size_t Size() const { return sharedBody ? sharedBody->size() : body.size(); }
};

// The way back to a request's connection. Send may be called from any thread, once; a request
// whose handler returns without sending waits, holding no thread, until it is sent.
class HttpReply {
  public:
    struct Channel {
        virtual ~Channel() = default;
        virtual void Send(HttpResponse response) = 0;
    };
    explicit HttpReply(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    void Send(HttpResponse response) {
        if (channel_) {
            channel_->Send(std::move(response));
            channel_.reset();
        }
    }

  private:
    std::shared_ptr<Channel> channel_;
};

} // namespace voxserver
