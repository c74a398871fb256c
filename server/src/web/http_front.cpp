#include "web/http_front.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace voxserver {
namespace {

using Clock = std::chrono::steady_clock;

// Descriptors kept for the database, the log and the listening socket.
constexpr unsigned FilesKept = 64;
constexpr unsigned ListenBacklog = 1024;
// Each connection's buffer for its request's line and headers: room for a query of 8 KiB.
constexpr size_t ConnectionMemory = 16 * 1024;

int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Raises the soft open-file limit to the hard one and says how many connections fit in it.
unsigned ConnectionRoom() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) {
        return 1000;
    }
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    rlim_t room = files.rlim_cur > FilesKept * 2 ? files.rlim_cur - FilesKept : FilesKept;
    return static_cast<unsigned>(std::min<rlim_t>(room, 100000));
}

// One past the highest descriptor this process may be given.
size_t DescriptorLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return 1 << 20;
    }
    return static_cast<size_t>(std::min<rlim_t>(files.rlim_cur, 1 << 24));
}

// The listening sockets: one per event loop, so that each loop accepts its own connections and
// no loop wakes for another's. They share the port through SO_REUSEPORT; the first is bound
// without it, so a port another server holds is refused, and only then joins the group.
struct Listeners {
    std::vector<int> fds;
    ~Listeners() { Close(); }
    void Close() {
        for (int fd : fds) {
            close(fd);
        }
        fds.clear();
    }
    // The descriptors now belong to the library (or the caller), not to this.
    std::vector<int> Release() { return std::exchange(fds, {}); }

    bool Open(const sockaddr_storage& address, socklen_t length, unsigned count) {
        sockaddr_storage bound = address;
        for (unsigned i = 0; i < count; ++i) {
            int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                return false;
            }
            fds.push_back(fd);
            int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (address.ss_family == AF_INET6) {
                setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            }
            if (i > 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) {
                return false;
            }
            if (bind(fd, reinterpret_cast<const sockaddr*>(&bound), length) != 0) {
                return false;
            }
            if (i == 0) {
                // Port 0 asks for any free port: the others take the one the first was given.
                socklen_t boundLength = sizeof bound;
                if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0 ||
                    (count > 1 && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)) {
                    return false;
                }
            }
        }
        for (int fd : fds) {
            if (listen(fd, ListenBacklog) != 0) {
                return false;
            }
        }
        return true;
    }
};

// Connections held by each client address, over every event loop.
class AddressCounts {
  public:
    using Key = std::array<uint8_t, 17>; // the family, then the address's bytes

    static Key KeyOf(const sockaddr* address) {
        Key key{};
        key[0] = static_cast<uint8_t>(address->sa_family);
        if (address->sa_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
            std::memcpy(&key[1], &v4->sin_addr, sizeof v4->sin_addr);
        } else if (address->sa_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
            std::memcpy(&key[1], &v6->sin6_addr, sizeof v6->sin6_addr);
        }
        return key;
    }
    // Counts one more connection of key; its new count.
    unsigned Add(const Key& key) {
        Shard& shard = ShardOf(key);
        std::lock_guard<std::mutex> lock(shard.mutex);
        return ++shard.counts[key];
    }
    void Remove(const Key& key) {
        Shard& shard = ShardOf(key);
        std::lock_guard<std::mutex> lock(shard.mutex);
        auto found = shard.counts.find(key);
        if (found != shard.counts.end() && --found->second == 0) {
            shard.counts.erase(found);
        }
    }

  private:
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
        }
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<Key, unsigned, KeyHash> counts;
    };
    static constexpr size_t ShardCount = 16;
    Shard& ShardOf(const Key& key) { return shards_[KeyHash{}(key) % ShardCount]; }
    std::array<Shard, ShardCount> shards_;
};

} // namespace

struct HttpFront::Impl {
    HttpFrontOptions options;
    std::vector<MHD_Daemon*> daemons; // one event loop each
    std::vector<int> quiesced;        // listening sockets handed back, closed after the stop
    int port = 0;
    AddressCounts addressCounts;

    // Connections whose request has not yet arrived whole, by descriptor (the kernel gives the
    // lowest free ones, below the open-file limit), with the time it must have: a connection
    // costs no allocation. Zeroed pages: only the descriptors used are ever touched.
    struct Arrival {
        MHD_Connection* connection; // nullptr: none
        Clock::rep deadline;
    };
    struct FreeArrivals {
        void operator()(Arrival* table) const { std::free(table); }
    };
    std::mutex arrivalsMutex;
    std::unique_ptr<Arrival[], FreeArrivals> arrivals;
    size_t arrivalsSize = 0;
    size_t arrivalsTop = 0; // one past the highest descriptor given a deadline
    std::thread watcher;
    std::mutex watcherMutex;
    std::condition_variable watcherSignal;
    bool watcherStop = false;

    // One request's state, from its headers until its connection closes.
    struct Exchange : HttpReply::Channel {
        // The library's hold on it, from the headers until the request is completed; the
        // handler's reply holds it too. One allocation per request.
        std::shared_ptr<Exchange> self;
        MHD_Connection* connection = nullptr;
        HttpRequest request;
        bool dispatched = false;
        std::mutex mutex;
        bool waiting = false; // suspended until Send
        bool ready = false;
        HttpResponse response;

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

    void ArrivalStarted(MHD_Connection* connection, void** counted) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info) {
            return;
        }
        int fd = info->connect_fd;
        if (options.connectionsPerAddress != 0) {
            const MHD_ConnectionInfo* client =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            if (client && client->client_addr) {
                *counted = this; // told to Departed, which counts it out again
                if (addressCounts.Add(AddressCounts::KeyOf(client->client_addr)) >
                    options.connectionsPerAddress) {
                    // The library sees the end of the stream and closes the connection itself.
                    shutdown(fd, SHUT_RDWR);
                    return;
                }
            }
        }
        auto slot = static_cast<size_t>(fd);
        if (fd < 0 || slot >= arrivalsSize) {
            shutdown(fd, SHUT_RDWR); // cannot be held to the deadline: not served
            return;
        }
        auto deadline = (Clock::now() + options.requestDeadline).time_since_epoch().count();
        std::lock_guard<std::mutex> lock(arrivalsMutex);
        arrivals[slot] = {connection, deadline};
        arrivalsTop = std::max(arrivalsTop, slot + 1);
    }

    void Departed(MHD_Connection* connection, void** counted) {
        if (!*counted) {
            return;
        }
        *counted = nullptr;
        const MHD_ConnectionInfo* client =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        if (client && client->client_addr) {
            addressCounts.Remove(AddressCounts::KeyOf(client->client_addr));
        }
    }

    void ArrivalEnded(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info || info->connect_fd < 0 ||
            static_cast<size_t>(info->connect_fd) >= arrivalsSize) {
            return;
        }
        std::lock_guard<std::mutex> lock(arrivalsMutex);
        Arrival& arrival = arrivals[static_cast<size_t>(info->connect_fd)];
        if (arrival.connection == connection) {
            arrival.connection = nullptr;
        }
    }

    // Ends the connections whose request is late. The library closes a connection only after
    // telling ArrivalEnded, so a descriptor in the table is still that connection's.
    void WatchArrivals() {
        auto period = std::clamp(options.requestDeadline / 8, std::chrono::milliseconds(20),
                                 std::chrono::milliseconds(500));
        std::unique_lock<std::mutex> lock(watcherMutex);
        while (!watcherStop) {
            watcherSignal.wait_for(lock, period);
            auto now = Clock::now().time_since_epoch().count();
            std::lock_guard<std::mutex> arrivalsLock(arrivalsMutex);
            for (size_t fd = 0; fd < arrivalsTop; ++fd) {
                Arrival& arrival = arrivals[fd];
                if (arrival.connection && arrival.deadline <= now) {
                    // The library sees the end of the stream and closes the connection itself.
                    shutdown(static_cast<int>(fd), SHUT_RDWR);
                    arrival.connection = nullptr;
                }
            }
        }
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

    static MHD_Response* MakeResponse(HttpResponse& answer) {
        MHD_Response* response;
        if (answer.sharedBody) {
            auto* held = new std::shared_ptr<const std::string>(answer.sharedBody);
            response = MHD_create_response_from_buffer_with_free_callback_cls(
                (*held)->size(), const_cast<char*>((*held)->data()),
                [](void* cls) { delete static_cast<std::shared_ptr<const std::string>*>(cls); },
                held);
        } else {
            auto* held = new std::string(std::move(answer.body));
            response = MHD_create_response_from_buffer_with_free_callback_cls(
                held->size(), held->data(),
                [](void* cls) { delete static_cast<std::string*>(cls); }, held);
        }
        if (!response) {
            return nullptr;
        }
        if (!answer.contentType.empty()) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                    answer.contentType.c_str());
        }
        // One request per connection: the program reads each answer to the end of the stream.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        return response;
    }

    static MHD_Result Queue(MHD_Connection* connection, HttpResponse& answer) {
        auto status = static_cast<unsigned>(answer.status);
        if (!answer.sharedBody) {
            MHD_Response* response = MakeResponse(answer);
            if (!response) {
                return MHD_NO;
            }
            MHD_Result queued = MHD_queue_response(connection, status, response);
            MHD_destroy_response(response);
            return queued;
        }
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
        return MHD_queue_response(connection, status, found->second.response);
    }

    static MHD_Result AddQuery(void* cls, MHD_ValueKind, const char* key, size_t keySize,
                               const char* value, size_t valueSize) {
        // The library keeps the decoded texts until the request is completed.
        auto* query = static_cast<std::vector<std::pair<std::string_view, std::string_view>>*>(cls);
        query->emplace_back(std::string_view(key, keySize),
                            value ? std::string_view(value, valueSize) : std::string_view());
        return MHD_YES;
    }

    MHD_Result Access(MHD_Connection* connection, const char* url, const char* method,
                      const char* upload, size_t* uploadSize, void** slot) {
        auto* held = static_cast<Exchange*>(*slot);
        if (!held) {
            auto fresh = std::make_shared<Exchange>();
            held = fresh.get();
            held->self = std::move(fresh);
            *slot = held;
            Exchange& exchange = *held;
            exchange.connection = connection;
            HttpRequest& request = exchange.request;
            request.method = method;
            if (request.method == "HEAD") {
                request.method = "GET";
            }
            request.path = url;
            const char* type =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Type");
            request.contentType = type ? type : "";
            const char* length =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
            if (length && std::strtoull(length, nullptr, 10) > options.bodyMax) {
                // Refused before the body is read: the client does not get to send it.
                request.bodyTooLarge = true;
                return Dispatch(*held);
            }
            return MHD_YES;
        }
        HttpRequest& request = held->request;
        if (*uploadSize != 0) {
            if (!request.bodyTooLarge && request.body.size() + *uploadSize <= options.bodyMax) {
                request.body.append(upload, *uploadSize);
            } else {
                request.bodyTooLarge = true;
                request.body.clear();
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        return Dispatch(*held);
    }

    // The request is whole (or refused): hand it over once; send the answer once it is there.
    MHD_Result Dispatch(Exchange& held) {
        Exchange* exchange = &held;
        if (!exchange->dispatched) {
            exchange->dispatched = true;
            ArrivalEnded(exchange->connection);
            exchange->request.query.reserve(8); // the feed's seven parameters
            MHD_get_connection_values_n(exchange->connection, MHD_GET_ARGUMENT_KIND, AddQuery,
                                        &exchange->request.query);
            options.handler(exchange->request, HttpReply(exchange->self));
        }
        std::lock_guard<std::mutex> lock(exchange->mutex);
        if (!exchange->ready) {
            exchange->waiting = true;
            MHD_suspend_connection(exchange->connection);
            return MHD_YES;
        }
        if (options.answered) {
            options.answered(exchange->request, exchange->response);
        }
        return Queue(exchange->connection, exchange->response);
    }

    static MHD_Result OnAccess(void* cls, MHD_Connection* connection, const char* url,
                               const char* method, const char*, const char* upload,
                               size_t* uploadSize, void** slot) {
        return static_cast<Impl*>(cls)->Access(connection, url, method, upload, uploadSize, slot);
    }

    static void OnCompleted(void*, MHD_Connection*, void** slot, MHD_RequestTerminationCode) {
        if (auto* exchange = static_cast<Exchange*>(*slot)) {
            exchange->self.reset(); // may free it: nothing of it is used after
        }
        *slot = nullptr;
    }

    static void OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        auto* front = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            front->ArrivalStarted(connection, socketContext);
        } else {
            front->ArrivalEnded(connection);
            front->Departed(connection, socketContext);
        }
    }

    static void OnLibraryError(void* cls, const char* format, va_list arguments) {
        auto* front = static_cast<Impl*>(cls);
        if (!front->options.problem) {
            return;
        }
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        front->options.problem(line);
    }
};

HttpFront::HttpFront() : impl_(std::make_unique<Impl>()) {}

HttpFront::~HttpFront() {
    Stop();
}

bool HttpFront::Start(HttpFrontOptions options, std::string& error) {
    Impl& s = *impl_;
    s.options = std::move(options);
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    // Not the library's turbo mode: that leaves each answered connection open to the end of the
    // loop's round, so the client closes first and the loops sit idle while its new connections
    // wait. Without it the write side is shut as soon as the answer is sent: with a connection
    // per request, on two CPUs, that measured 1.7 times the requests per second.
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (s.options.port < 0 || s.options.port > 65535) {
        error = "the port is not between 0 and 65535: " + std::to_string(s.options.port);
        return false;
    }
    if (inet_pton(AF_INET, s.options.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(s.options.port));
        addressLength = sizeof *v4;
    } else if (inet_pton(AF_INET6, s.options.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(s.options.port));
        addressLength = sizeof *v6;
        flags |= MHD_USE_IPv6;
    } else {
        error = "not an IP address to listen on: " + s.options.host;
        return false;
    }
    unsigned loops =
        static_cast<unsigned>(s.options.threads > 0 ? s.options.threads : UsableCpus());
    Listeners listeners;
    if (!listeners.Open(address, addressLength, loops)) {
        error = "cannot listen on " + s.options.host + ":" + std::to_string(s.options.port);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (getsockname(listeners.fds[0], reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        error = "cannot read the port listened on";
        return false;
    }
    s.port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    unsigned room = ConnectionRoom();
    s.arrivalsSize = DescriptorLimit();
    s.arrivals.reset(
        static_cast<Impl::Arrival*>(std::calloc(s.arrivalsSize, sizeof(Impl::Arrival))));
    if (!s.arrivals) {
        error = "not enough memory for " + std::to_string(s.arrivalsSize) + " connections";
        return false;
    }
    unsigned limit = s.options.connectionLimit ? std::min(s.options.connectionLimit, room) : room;
    unsigned limitPerLoop = std::max(1u, (limit + loops - 1) / loops);
    auto deadline = s.options.requestDeadline.count();
    // The library's own timeout is one of inactivity; it covers a response that is not read.
    unsigned idleSeconds = static_cast<unsigned>(std::max<long long>(1, (deadline + 999) / 1000));
    std::vector<int> fds = listeners.Release();
    for (size_t i = 0; i < fds.size(); ++i) {
        MHD_Daemon* daemon = MHD_start_daemon(
            flags, 0, nullptr, nullptr, Impl::OnAccess, &s, MHD_OPTION_EXTERNAL_LOGGER,
            Impl::OnLibraryError, &s, MHD_OPTION_LISTEN_SOCKET, fds[i], MHD_OPTION_CONNECTION_LIMIT,
            limitPerLoop, MHD_OPTION_CONNECTION_MEMORY_LIMIT, ConnectionMemory,
            MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds, MHD_OPTION_NOTIFY_COMPLETED,
            Impl::OnCompleted, &s, MHD_OPTION_NOTIFY_CONNECTION, Impl::OnConnection, &s,
            MHD_OPTION_END);
        if (!daemon) {
            // The sockets not yet offered to a loop are still this one's to close; the one
            // just refused may have been closed by the library.
            for (size_t rest = i + 1; rest < fds.size(); ++rest) {
                close(fds[rest]);
            }
            Stop();
            error = "cannot listen on " + s.options.host + ":" + std::to_string(s.options.port);
            return false;
        }
        s.daemons.push_back(daemon);
    }
    s.watcherStop = false;
    s.watcher = std::thread([&s] { s.WatchArrivals(); });
    return true;
}

int HttpFront::Port() const {
    return impl_->port;
}

void HttpFront::StopAccepting() {
    for (MHD_Daemon* daemon : impl_->daemons) {
        MHD_socket fd = MHD_quiesce_daemon(daemon);
        if (fd != MHD_INVALID_SOCKET) {
            impl_->quiesced.push_back(fd);
        }
    }
}

void HttpFront::Stop() {
    Impl& s = *impl_;
    if (s.watcher.joinable()) {
        {
            std::lock_guard<std::mutex> lock(s.watcherMutex);
            s.watcherStop = true;
        }
        s.watcherSignal.notify_all();
        s.watcher.join();
    }
    for (MHD_Daemon* daemon : s.daemons) {
        MHD_stop_daemon(daemon);
    }
    s.daemons.clear();
    // A loop no longer uses the socket it handed back once it has stopped.
    for (int fd : s.quiesced) {
        close(fd);
    }
    s.quiesced.clear();
}

} // namespace voxserver
