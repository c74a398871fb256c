// Where the outbox goes: the SMTP relay, how the server reaches it and who it says it is.
#pragma once
#include <string>

namespace voxserver {

struct SmtpRelay {
    std::string host = "127.0.0.1";
    int port = 25;
    // smtps: TLS from the first byte (port 465); otherwise plain SMTP upgraded by STARTTLS.
    bool implicitTls = false;
    // STARTTLS or nothing is sent. ParseRelay sets it for every relay but one on loopback (a
    // local mail transfer agent), where the traffic never leaves the machine.
    bool requireTls = false;
    std::string caFile; // authorities trusted for the relay's certificate; empty: the system's
    std::string from;   // the organisation's sender address
    // The envelope sender, where delivery status notifications go; empty: from.
    std::string bounceAddress;
    std::string heloName = "voxserver";
    std::string user;        // AUTH (PLAIN, LOGIN or what the relay prefers) when not empty
    std::string password;    // read from a file or the environment, never from the command line
    int timeoutSeconds = 30; // connecting, each reply, and one whole message
};

// "host", "host:port", "[v6 address]:port", or those after "smtp://" or "smtps://" (port 25, or
// 465 for smtps, when absent). Sets requireTls unless the host is a loopback address or
// "localhost".
bool ParseRelay(const std::string& text, SmtpRelay& relay, std::string& error);

// True for "localhost", 127.0.0.0/8 and ::1 as written (no name is looked up).
bool IsLoopbackHost(const std::string& host);

// The relay's password: the first line of passwordFile when one is named, else the value of the
// environment variable RelayPasswordVariable. False, with error set, when user is given and no
// password can be had, or a password comes without a user.
bool LoadRelayCredentials(const std::string& user, const std::string& passwordFile,
                          SmtpRelay& relay, std::string& error);
constexpr char RelayPasswordVariable[] = "VOX_SMTP_PASSWORD";

} // namespace voxserver
