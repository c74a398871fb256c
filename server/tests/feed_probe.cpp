// The program's feed request, as the program formats it, sent to a server on loopback, and the
// feed it gets back decoded as the program decodes it: one line per slot, for the shell tests.
//   feed_probe PORT STATE ZIP
// prints "CODE|TITLE|ENTRY1|...|ENTRY5" for each slot; exits 1 when no feed comes back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/web_text.h"
#include "wire/feed_format.h"
#include "wire/requests.h"

namespace {

std::string Exchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char chunk[4096];
        for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) {
            received.append(chunk, static_cast<size_t>(n));
        }
    }
    close(fd);
    return received;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: feed_probe PORT STATE ZIP\n");
        return 2;
    }
    int port = std::atoi(argv[1]);
    std::string hostPort = "127.0.0.1:" + std::string(argv[1]);
    FeedRequestFields fields{"probe@example.org", "1.09", "01DA2B3C4D5E6F70", argv[2], argv[3], 0,
                             "1A2B3C4D"};
    char request[RequestBufferSize];
    size_t length = FormatFeedRequest(request, sizeof request, fields, hostPort.c_str());
    std::string reply = Exchange(port, std::string(request, length));
    reply.push_back('\0');
    int32_t body = FindHttpBody(reply.data(), static_cast<int32_t>(reply.size() - 1));
    if (body <= 0 ||
        (reply[static_cast<size_t>(body)] != 'D' && reply[static_cast<size_t>(body)] != 'd')) {
        std::fprintf(stderr, "feed_probe: no feed came back\n");
        return 1;
    }
    FeedReader feed(reinterpret_cast<const unsigned char*>(reply.data()) + body,
                    reply.size() - 1 - static_cast<size_t>(body));
    FeedHeader header = feed.ReadHeader();
    for (uint32_t i = 0; i < header.ActionCount && i < FeedMaxSlots; ++i) {
        ActionSlot slot{};
        uint8_t checks[RecipientTotal];
        feed.ReadSlot(slot, checks);
        std::printf("%s|%s", slot.QuestionCode, slot.Title);
        for (const auto& entry : slot.Recipients) {
            std::printf("|%s", entry);
        }
        std::printf("\n");
    }
    return 0;
}
