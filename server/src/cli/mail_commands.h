// The mail relay's options, shared by serve and outbox deliver, and outbox deliver itself.
#pragma once
#include <string>

#include "cli/command_line.h"

namespace voxserver {

// A declaration is enough for the reference below; code that creates a relay needs the full type
// from mail/smtp_relay.h.
struct SmtpRelay;

// RelayFromOptions looks these up by name, so a renamed option must be renamed there too. The
// timeout's range of 1 to 3600 keeps its cast to int from overflowing and rules out a wait of 0
// seconds.
inline constexpr OptionDeclaration RelayOptions[] = {
    TextOption("smtp-relay", "HOST:PORT", "the mail relay the outbox is delivered to"),
    TextOption("smtp-from", "ADDR", "the organisation's sender address"),
    TextOption("smtp-user", "NAME", "log in to the relay as NAME"),
    TextOption("smtp-password-file", "FILE",
               "the password: FILE's first line; else VOX_SMTP_PASSWORD"),
    TextOption("smtp-ca", "FILE", "the authorities trusted for the relay's certificate"),
    NumberOption("smtp-timeout", 1, 3600,
                 "seconds connecting, each reply and a whole message may take", "30"),
    TextOption("bounce-address", "ADDR",
               "the envelope sender, whose mailbox gets the bounces (default --smtp-from)"),
};
// Where the bounces arrive (serve has the same option, read after each delivery round).
inline constexpr OptionDeclaration BounceOptions[] = {
    TextOption("bounce-maildir", "DIR", "the Maildir of --bounce-address, read for bounces"),
};
// The relay of --smtp-relay and --smtp-from; false with error when they do not make one.
bool RelayFromOptions(const CommandLine& line, SmtpRelay& relay, std::string& error);

// The RELAY part spells out the options of RelayOptions by hand, so a new relay option needs a
// line here as well.
inline constexpr char DeliverUsage[] =
    "  outbox deliver --smtp-relay HOST:PORT --smtp-from ADDR [--limit N] RELAY...\n"
    "                                        send the unsent messages once\n"
    "        RELAY: [--smtp-user NAME [--smtp-password-file FILE]] [--smtp-ca FILE]\n"
    "               [--smtp-timeout SECONDS] [--bounce-address ADDR]; the password is read\n"
    "               from FILE, else from VOX_SMTP_PASSWORD; STARTTLS is required unless the\n"
    "               relay is loopback; HOST:PORT may be smtps://HOST:PORT (TLS from the start)\n";
// The upper bound fits an int, which DeliverCommand casts the number to. Without the option one
// run sends at most 1000 messages.
inline constexpr OptionDeclaration DeliverOptions[] = {
    NumberOption("limit", 1, 1000000, "the most messages sent", "1000"),
};
// Exit status 1 covers refused options, a database that does not open and a round with failures.
int DeliverCommand(const CommandLine& line);

inline constexpr char BouncesUsage[] =
    "  outbox bounces --bounce-maildir DIR   mark the messages that bounced failed, once\n";
// Needs the directory but no relay options, as it only reads mail that has already arrived.
int BouncesCommand(const CommandLine& line);

inline constexpr char ReportUsage[] =
    "  outbox report                         per office: messages sent, waiting and failed,\n"
    "                                        and the last reason one was not delivered\n";
// Changes the exit status only when the database does not open; failed messages in the report
// still give 0.
int ReportCommand(const CommandLine& line);

} // namespace voxserver
