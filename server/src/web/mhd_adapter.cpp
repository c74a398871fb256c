#include "web/mhd_adapter.h"

#include <microhttpd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "web/client_address.h"
#include "web/request_framing.h"

namespace voxserver {
namespace {

// Each connection's buffer for its request's line and headers: room for a query of 8 KiB.
constexpr size_t ConnectionMemory = 16 * 1024;
// What the post processor holds of a part before handing it on.
constexpr size_t PartBuffer = 64 * 1024;

bool IsMultipart(const std::string& contentType) {
    constexpr std::string_view Multipart = "multipart/form-data";
    return contentType.size() >= Multipart.size() &&
           std::equal(Multipart.begin(), Multipart.end(), contentType.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}
// A client over its address's bound is told to come back after this.
constexpr int BusyRetrySeconds = 2;

// TLS 1.2 and 1.3 only, forward-secret key exchange (ECDHE) and AEAD ciphers only (GnuTLS).
// This order over the client's: AES-128-GCM's SHA-256 costs a handshake less than SHA-384, and
// X25519 less than the NIST curves.
constexpr char TlsPriorities[] =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:"
    "+CHACHA20-POLY1305:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-RSA:+ECDHE-ECDSA:-GROUP-ALL:"
    "+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:%SERVER_PRECEDENCE";

// The library's reports joined into one line.
void CollectLibraryError(void* cls, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string& collected = *static_cast<std::string*>(cls);
    collected += (collected.empty() ? "" : "; ") + std::string(text);
    while (!collected.empty() && (collected.back() == '\n' || collected.back() == '\r')) {
        collected.pop_back();
    }
}

void AddTlsItems(const TlsIdentity& identity, std::vector<MHD_OptionItem>& items) {
    items.insert(items.end(),
                 {{MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(identity.certificate.c_str())},
                  {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(identity.key.c_str())},
                  {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(TlsPriorities)}});
}

// A response of shared bytes (the feed, the update) is made once per thread and queued again
// for every request of those bytes: the library counts its uses. The bytes stay alive while
// their response is kept; the responses are let go when there are many.
struct KeptResponse {
    std::shared_ptr<const std::string> bytes;
    int status;
    std::string contentType;
    MHD_Response* response;
};
struct KeptResponses {
    static constexpr size_t Max = 4096;
    std::unordered_map<const std::string*, KeptResponse> byBytes;
    ~KeptResponses() { Clear(); }
    void Clear() {
        for (auto& [bytes, kept] : byBytes) {
            MHD_destroy_response(kept.response);
        }
        byBytes.clear();
    }
};

MHD_Response* MakeResponse(HttpResponse& answer) {
    MHD_Response* response;
    if (answer.sharedBody) {
        auto* held = new std::shared_ptr<const std::string>(answer.sharedBody);
        response = MHD_create_response_from_buffer_with_free_callback_cls(
            (*held)->size(), const_cast<char*>((*held)->data()),
            [](void* cls) { delete static_cast<std::shared_ptr<const std::string>*>(cls); }, held);
    } else {
        auto* held = new std::string(std::move(answer.body));
        response = MHD_create_response_from_buffer_with_free_callback_cls(
            held->size(), held->data(), [](void* cls) { delete static_cast<std::string*>(cls); },
            held);
    }
    if (!response) {
        return nullptr;
    }
    if (!answer.contentType.empty()) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    }
    if (answer.retryAfter > 0) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                                std::to_string(answer.retryAfter).c_str());
    }
    if (!answer.location.empty()) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, answer.location.c_str());
    }
    for (const auto& [name, value] : answer.headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    // One request per connection: the program reads each answer to the end of the stream.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    return response;
}

MHD_Result QueueShared(MHD_Connection* connection, HttpResponse& answer) {
    thread_local KeptResponses kept;
    auto found = kept.byBytes.find(answer.sharedBody.get());
    if (found == kept.byBytes.end() || found->second.status != answer.status ||
        found->second.contentType != answer.contentType) {
        MHD_Response* response = MakeResponse(answer);
        if (!response) {
            return MHD_NO;
        }
        if (found != kept.byBytes.end()) {
            MHD_destroy_response(found->second.response);
            kept.byBytes.erase(found);
        } else if (kept.byBytes.size() >= KeptResponses::Max) {
            kept.Clear();
        }
        const std::string* key = answer.sharedBody.get();
        found = kept.byBytes
                    .emplace(key, KeptResponse{std::move(answer.sharedBody), answer.status,
                                               answer.contentType, response})
                    .first;
    }
    return MHD_queue_response(connection, static_cast<unsigned>(answer.status),
                              found->second.response);
}

MHD_Result Queue(MHD_Connection* connection, HttpResponse& answer) {
    if (answer.sharedBody) {
        return QueueShared(connection, answer);
    }
    MHD_Response* response = MakeResponse(answer);
    if (!response) {
        return MHD_NO;
    }
    MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result AddQuery(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                    size_t valueSize) {
    // The library keeps the decoded texts until the request is completed.
    auto* query = static_cast<std::vector<std::pair<std::string_view, std::string_view>>*>(cls);
    query->emplace_back(std::string_view(key, keySize),
                        value ? std::string_view(value, valueSize) : std::string_view());
    return MHD_YES;
}

MHD_Result AddFraming(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                      size_t valueSize) {
    static_cast<RequestFraming*>(cls)->Add(std::string_view(key, keySize),
                                           std::string_view(value ? value : "", valueSize));
    return MHD_YES;
}

void ReadSessionHeaders(MHD_Connection* connection, HttpRequest& request) {
    const char* cookie = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Cookie");
    request.cookie = cookie ? cookie : "";
    const char* origin = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Origin");
    request.origin = origin ? origin : "";
}

Admitted AdmittedOf(void* socketContext) {
    return static_cast<Admitted>(reinterpret_cast<uintptr_t>(socketContext));
}

int DescriptorOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

const sockaddr* ClientOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info ? info->client_addr : nullptr;
}

} // namespace

// One request's state, from its headers until its connection closes.
struct MhdAdapter::Exchange : HttpReply::Channel {
    // The library's hold on it, from the headers until the request is completed; the handler's
    // reply holds it too. One allocation per request.
    std::shared_ptr<Exchange> self;
    MHD_Connection* connection = nullptr;
    HttpRequest request;
    bool dispatched = false;
    std::mutex mutex;
    bool waiting = false; // suspended until Send
    bool ready = false;
    HttpResponse response;
    // A multipart/form-data body is decoded by the library's post processor as it arrives.
    MHD_PostProcessor* parts = nullptr;
    size_t received = 0;

    ~Exchange() override { EndParts(); }
    void EndParts() {
        if (parts && MHD_destroy_post_processor(parts) == MHD_NO) {
            request.partsBroken = true; // it ended inside a part
        }
        parts = nullptr;
    }

    void Send(HttpResponse answer) override {
        std::lock_guard<std::mutex> lock(mutex);
        response = std::move(answer);
        ready = true;
        if (waiting) {
            waiting = false;
            MHD_resume_connection(connection);
        }
    }
};

struct MhdAdapter::Callbacks {
    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char* upload,
                             size_t* uploadSize, void** slot) {
        auto& adapter = *static_cast<MhdAdapter*>(cls);
        auto* held = static_cast<Exchange*>(*slot);
        if (!held) {
            return Begin(adapter, connection, url, method, slot);
        }
        HttpRequest& request = held->request;
        if (*uploadSize != 0) {
            held->received += *uploadSize;
            if (!request.bodyTooLarge && held->received <= adapter.options_.bodyMax) {
                Take(*held, upload, *uploadSize);
            } else {
                request.bodyTooLarge = true;
                request.body.clear();
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        return Dispatch(adapter, *held);
    }

    // A chunk of the body: kept as it came, or decoded into its parts.
    static void Take(Exchange& exchange, const char* upload, size_t size) {
        HttpRequest& request = exchange.request;
        if (!IsMultipart(request.contentType)) {
            request.body.append(upload, size);
            return;
        }
        if (!exchange.parts && !request.partsBroken) {
            exchange.parts = MHD_create_post_processor(exchange.connection, PartBuffer,
                                                       &Callbacks::Part, &request);
            request.partsBroken = exchange.parts == nullptr; // no boundary given
        }
        if (exchange.parts && MHD_post_process(exchange.parts, upload, size) == MHD_NO) {
            request.partsBroken = true;
        }
    }

    static MHD_Result Part(void* cls, MHD_ValueKind, const char* key, const char* fileName,
                           const char* type, const char*, const char* data, uint64_t offset,
                           size_t size) {
        auto& parts = static_cast<HttpRequest*>(cls)->parts;
        if (offset == 0 || parts.empty() || parts.back().name != key) {
            parts.push_back({key ? key : "", fileName ? fileName : "", type ? type : "", ""});
        }
        parts.back().data.append(data ? data : "", data ? size : 0);
        return MHD_YES;
    }

    // The headers are in: the request's state is made.
    static MHD_Result Begin(MhdAdapter& adapter, MHD_Connection* connection, const char* url,
                            const char* method, void** slot) {
        auto fresh = std::make_shared<Exchange>();
        Exchange& exchange = *fresh;
        exchange.self = std::move(fresh);
        *slot = &exchange;
        exchange.connection = connection;
        HttpRequest& request = exchange.request;
        request.arrived = std::chrono::steady_clock::now();
        request.method = method;
        if (request.method == "HEAD") {
            request.method = "GET";
        }
        request.path = url;
        const char* forwarded =
            adapter.options_.trustedProxy.empty()
                ? nullptr
                : MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Forwarded-For");
        request.client = ClientAddress(AddressText(ClientOf(connection)),
                                       adapter.options_.trustedProxy, forwarded ? forwarded : "");
        const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Type");
        request.contentType = type ? type : "";
        const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Host");
        request.host = host ? host : "";
        if (adapter.options_.sessionHeaders) {
            ReadSessionHeaders(connection, request);
        }
        const MHD_ConnectionInfo* context =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        if (context && AdmittedOf(context->socket_context) == Admitted::Busy) {
            return Refuse(adapter, exchange, 503);
        }
        RequestFraming framing;
        MHD_get_connection_values_n(connection, MHD_HEADER_KIND, AddFraming, &framing);
        if (int refusal = framing.Refusal()) {
            return Refuse(adapter, exchange, refusal);
        }
        const char* length =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        if (length && std::strtoull(length, nullptr, 10) > adapter.options_.bodyMax) {
            // Refused before the body is read: the client does not get to send it.
            request.bodyTooLarge = true;
            return Dispatch(adapter, exchange);
        }
        return MHD_YES;
    }

    // A request whose body's end is not clear is answered here, not handed over; the connection
    // is closed after the answer (every answer says "Connection: close"), its body unread.
    static MHD_Result Refuse(MhdAdapter& adapter, Exchange& exchange, int status) {
        exchange.dispatched = true;
        adapter.admission_.ArrivedWhole(exchange.connection, DescriptorOf(exchange.connection));
        exchange.ready = true;
        exchange.response.status = status;
        if (status == 503) {
            // What the program retries, as any vote the server cannot take now.
            exchange.response.retryAfter = BusyRetrySeconds;
            exchange.response.Set("REFUSED\r\n<p>Too many connections from your address at "
                                  "once; please try again.</p>\n",
                                  "text/plain; charset=windows-1252");
        } else {
            exchange.response.Set(status == 501 ? "This transfer coding is not supported.\n"
                                                : "The request's length is not clear.\n",
                                  "text/plain");
        }
        return Dispatch(adapter, exchange);
    }

    // The request is whole (or refused): hand it over once; send the answer once it is there.
    static MHD_Result Dispatch(MhdAdapter& adapter, Exchange& exchange) {
        if (!exchange.dispatched) {
            exchange.dispatched = true;
            exchange.EndParts();
            if (exchange.request.bodyTooLarge) {
                exchange.request.parts.clear();
            }
            adapter.admission_.ArrivedWhole(exchange.connection, DescriptorOf(exchange.connection));
            exchange.request.query.reserve(8); // the feed's seven parameters
            MHD_get_connection_values_n(exchange.connection, MHD_GET_ARGUMENT_KIND, AddQuery,
                                        &exchange.request.query);
            adapter.options_.handler(exchange.request, HttpReply(exchange.self));
        }
        std::lock_guard<std::mutex> lock(exchange.mutex);
        if (!exchange.ready) {
            exchange.waiting = true;
            MHD_suspend_connection(exchange.connection);
            return MHD_YES;
        }
        if (adapter.options_.answered) {
            adapter.options_.answered(exchange.request, exchange.response);
        }
        return Queue(exchange.connection, exchange.response);
    }

    static void Completed(void*, MHD_Connection*, void** slot, MHD_RequestTerminationCode) {
        if (auto* exchange = static_cast<Exchange*>(*slot)) {
            exchange->self.reset(); // may free it: nothing of it is used after
        }
        *slot = nullptr;
    }

    // The socket context holds how the connection was admitted.
    static void Connection(void* cls, MHD_Connection* connection, void** socketContext,
                           MHD_ConnectionNotificationCode code) {
        auto& adapter = *static_cast<MhdAdapter*>(cls);
        int fd = DescriptorOf(connection);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            Admitted admitted =
                fd >= 0 ? adapter.admission_.Arrived(connection, fd, ClientOf(connection))
                        : Admitted::Shut;
            *socketContext = reinterpret_cast<void*>(static_cast<uintptr_t>(admitted));
            return;
        }
        adapter.admission_.Left(connection, fd, ClientOf(connection), AdmittedOf(*socketContext));
        *socketContext = nullptr;
    }

    static void LibraryError(void* cls, const char* format, va_list arguments) {
        auto& adapter = *static_cast<MhdAdapter*>(cls);
        if (!adapter.options_.problem) {
            return;
        }
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        adapter.options_.problem(line);
    }
};

MHD_Daemon* MhdAdapter::StartLoop(const MhdLoopSettings& settings) {
    // Not the library's turbo mode: that leaves each answered connection open to the end of the
    // loop's round, so the client closes first and the loops sit idle while its new connections
    // wait. Without it the write side is shut as soon as the answer is sent: with a connection
    // per request, on two CPUs, that measured 1.7 times the requests per second.
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (settings.v6) {
        flags |= MHD_USE_IPv6;
    }
    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&Callbacks::LibraryError), this},
        {MHD_OPTION_LISTEN_SOCKET, settings.listenFd, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, settings.connectionLimit, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(ConnectionMemory), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, settings.idleSeconds, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Callbacks::Completed), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Callbacks::Connection), this},
    };
    if (settings.tls) {
        flags |= MHD_USE_TLS;
        AddTlsItems(*settings.tls, items);
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});
    return MHD_start_daemon(flags, 0, nullptr, nullptr, &Callbacks::Access, this, MHD_OPTION_ARRAY,
                            items.data(), MHD_OPTION_END);
}

bool MhdAdapter::TlsAccepted(const TlsIdentity& identity, std::string& error) {
    std::string reasons;
    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&CollectLibraryError), &reasons},
    };
    AddTlsItems(identity, items);
    items.push_back({MHD_OPTION_END, 0, nullptr});
    MHD_Daemon* probe = MHD_start_daemon(MHD_USE_TLS | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ERROR_LOG,
                                         0, nullptr, nullptr, &Callbacks::Access, nullptr,
                                         MHD_OPTION_ARRAY, items.data(), MHD_OPTION_END);
    if (!probe) {
        error = "the certificate and key are not usable" + (reasons.empty() ? "" : ": " + reasons);
        return false;
    }
    MHD_stop_daemon(probe);
    return true;
}

} // namespace voxserver
