// The log is fit for forensics: no value a client sends can add or cut a line, and every request's
// line names its client, the balancer's forwarded address only when the balancer is trusted.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "test_server.h"
#include "web/request_log.h"

namespace voxserver {
namespace {

// Splits at "\n" only, so a stray carriage return would stay visible in its line. A final newline
// adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The line's text after its time stamp.
std::string AfterStamp(const std::string& line) {
    // The stamp holds no blank, so the first blank ends it. A line without any gives an empty
    // text, which fails the comparisons below.
    size_t space = line.find(' ');
    return space == std::string::npos ? "" : line.substr(space + 1);
}

TEST(RequestLogEscape, EveryControlByteAndBackslashIsWrittenAsAnEscape) {
    // A backslash is doubled so that a client's literal \x41 cannot be mistaken for an escape the
    // log wrote. The NUL case gives its length, 3, because a C string would end at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"GET /x\r\n2027-01-01T00:00:00Z GET /forged 200 1", "GET /x\\x0d\\x0a2027-01-01T00:00:00Z "
                                                             "GET /forged 200 1"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\x7f\x1b[31m", "tab\\x09here\\x7f\\x1b[31m"},
        {"back\\slash \\x41", "back\\\\slash \\\\x41"},
        {"caf\xe9 \x80", "caf\xe9 \x80"}, // windows-1252 letters stay as they are
    };
    for (const auto& [text, written] : cases) {
        std::string out;
        AppendEscaped(out, text);
        EXPECT_EQ(out, written);
    }
}

class RequestLogTest : public ::testing::Test {
  protected:
    // Publishes the demo campaign, opens the log and starts a server that writes to it. An empty
    // trustedProxy stands for no balancer.
    void Start(const std::string& trustedProxy) {
        ASSERT_TRUE(PublishDemoCampaign(folder.Db("v")));
        log = std::fopen(folder.File("server.log").c_str(), "w");
        ASSERT_TRUE(log);
        ServerOptions options = TestServerOptions(folder.Db("v"));
        options.log = log;
        options.trustedProxy = trustedProxy;
        server = std::make_unique<RunningServer>(options);
    }
    std::vector<std::string> Logged() {
        // The server goes first, since it writes to this file; closing then flushes the rest
        // before the file is read. Call it once for each Start, as it closes the log.
        server.reset();
        std::fclose(log);
        return Lines(ReadText(folder.File("server.log")));
    }
    // Members are destroyed in reverse order, so a test that stops early still ends the server
    // before its folder goes.
    TempFolder folder;
    FILE* log = nullptr;
    std::unique_ptr<RunningServer> server;
};

TEST_F(RequestLogTest, ADecodedLineBreakCannotForgeALine) {
    Start("");
    RawExchange(server->Port(),
                "GET /x%0d%0a2027-01-01T00:00:00Z%20GET%20/forged%20200%201 HTTP/1.1\r\n"
                "Host: x\r\n\r\n",
                "127.0.0.5");
    std::vector<std::string> lines = Logged();
    // The decoded path holds a line break and a complete forged entry, yet the log has one line:
    // the break appears as \x0d\x0a inside the path, and the real status, 404, follows.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(AfterStamp(lines[0]),
              "127.0.0.5 GET /x\\x0d\\x0a2027-01-01T00:00:00Z GET /forged 200 1 404 5");
}

TEST_F(RequestLogTest, EachLineNamesItsClientAndOnlyTheTrustedBalancerForwards) {
    Start("127.0.0.3");
    struct Case {
        const char* from;
        const char* forwarded; // X-Forwarded-For, or nullptr
        const char* logged;
    };
    const Case cases[] = {
        {"127.0.0.2", nullptr, "127.0.0.2"},
        {"127.0.0.2", "198.51.100.7", "127.0.0.2"}, // not the balancer: its header is its own say
        {"127.0.0.3", "198.51.100.7, 203.0.113.9", "203.0.113.9"},
        {"127.0.0.3", "2001:db8::7", "2001:db8::7"},
        {"127.0.0.3", "not-an-address", "127.0.0.3"},
        {"127.0.0.3", nullptr, "127.0.0.3"},
    };
    for (const Case& c : cases) {
        std::string request = "GET /main_index.php HTTP/1.1\r\nHost: x\r\n";
        if (c.forwarded) {
            request += std::string("X-Forwarded-For: ") + c.forwarded + "\r\n";
        }
        RawExchange(server->Port(), request + "\r\n", c.from);
    }
    std::vector<std::string> lines = Logged();
    // One line for each request, in the order sent, which lets line i be checked against case i.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string after = AfterStamp(lines[i]);
        // The first word after the stamp is the client's address.
        EXPECT_EQ(after.substr(0, after.find(' ')), cases[i].logged) << lines[i];
        EXPECT_NE(after.find(" GET /main_index.php 200 "), std::string::npos) << lines[i];
    }
}

} // namespace
} // namespace voxserver
