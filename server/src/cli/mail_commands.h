// The mail relay's options, shared by serve and outbox deliver, and outbox deliver itself.
#pragma once
#include <string>

#include "cli/command_line.h"

namespace voxserver {

struct SmtpRelay;

inline constexpr OptionSpec RelayOptions[] = {
    TextOption("smtp-relay", "HOST:PORT", "the mail relay the outbox is delivered to"),
    TextOption("smtp-from", "ADDR", "the organisation's sender address"),
    TextOption("smtp-user", "NAME", "log in to the relay as NAME"),
    TextOption("smtp-password-file", "FILE",
               "the password: FILE's first line; else VOX_SMTP_PASSWORD"),
    TextOption("smtp-ca", "FILE", "the authorities trusted for the relay's certificate"),
    NumberOption("smtp-timeout", 1, 3600,
                 "seconds connecting, each reply and a whole message may take", "30"),
};
// The relay of --smtp-relay and --smtp-from; false with error when they do not make one.
bool RelayFromOptions(const CommandLine& line, SmtpRelay& relay, std::string& error);

inline constexpr char DeliverUsage[] =
    "  outbox deliver --smtp-relay HOST:PORT --smtp-from ADDR [--limit N] RELAY...\n"
    "                                        send the unsent messages once\n"
    "        RELAY: [--smtp-user NAME [--smtp-password-file FILE]] [--smtp-ca FILE]\n"
    "               [--smtp-timeout SECONDS]; the password is read from FILE, else from\n"
    "               VOX_SMTP_PASSWORD; STARTTLS is required unless the relay is loopback;\n"
    "               HOST:PORT may be smtps://HOST:PORT (TLS from the start)\n";
inline constexpr OptionSpec DeliverOptions[] = {
    NumberOption("limit", 1, 1000000, "the most messages sent", "1000"),
};
int DeliverCommand(const CommandLine& line);

} // namespace voxserver
