// serve: answers the program until SIGINT or SIGTERM.
#pragma once
#include "cli/command_line.h"

namespace voxserver {

// Tells what serve accepts: a usage text for people, and a table whose entries give an option's
// name, its placeholder or number range, its help and, as a last argument, sometimes a default.
// Code that reads the options relies on that last argument: ReadVotePolicyOptions takes
// confirm-hours and trust-days straight, but asks Has before the vote bounds, which carry no
// default here. A number that stands only in the help, such as the 10 seconds of deadline, is
// wording and sets nothing, so when such a default changes, the help and this text have to be
// changed by hand.
inline constexpr char ServeUsage[] =
    "  serve [--listen ADDR] [--port N] [--threads N] [--log FILE]\n"
    "        [--deadline SECONDS] [--per-address N] [--lock-wait MS] [--tally-threshold N]\n"
    "        [--tally-interval SECONDS] [--retention DAYS] [--installations-max N]\n"
    "        [--smtp-relay HOST:PORT --smtp-from ADDR [--smtp-interval SECONDS] RELAY...\n"
    "         [--bounce-maildir DIR]]\n"
    "        [--tls-cert FILE --tls-key FILE [--http-redirect PORT]]\n"
    "        [--public-url URL] [--confirm-hours H] [--trust-days D]\n"
    "        [--votes-per-address-minute N] [--votes-per-address-day N]\n"
    "        [--votes-per-email-day N] [--emails-per-address-day N]\n"
    "        [--metrics-address HOST:PORT] [--config FILE]\n"
    "        [--admin-port N [--admin-address ADDR] [--admin-origin URL]...]\n"
    "        [--release-publisher CERT [--release-authority CA]]  (with --admin-port)\n"
    "                                        answer the program; prints the port when listening\n"
    "                                        (then the redirecting port); HTTPS only with a\n"
    "                                        certificate, read again on SIGHUP;\n"
    "                                        a vote waits MS (2000) for a busy database,\n"
    "                                        then gets 503;\n"
    "                                        public tallies show a state from N votes (10);\n"
    "                                        personal data of delivered votes is erased after\n"
    "                                        DAYS (365);\n"
    "                                        the web administration on its own port\n";
// Without a default here, the server's own applies.
inline constexpr OptionDeclaration ServeOptions[] = {
    TextOption("config", "FILE",
               "read options from FILE, name = value a line; the command line wins"),
    TextOption("listen", "ADDR", "the address to listen on", "127.0.0.1"),
    NumberOption("port", 0, 65535, "the port to listen on; 0: any free port", "0"),
    NumberOption("threads", 0, 1024, "threads answering requests; 0: one per CPU", "0"),
    TextOption("log", "FILE",
               "append one line per request to FILE (-: standard output); SIGHUP reopens it"),
    NumberOption("deadline", 1, 86400, "seconds a request has to arrive whole, 10 unless given"),
    NumberOption("per-address", 0, 999999,
                 "connections one client address may hold; 0: no bound; 32 unless given"),
    TextOption("trusted-proxy", "ADDR",
               "the balancer in front: its requests are logged with the address it forwards"),
    NumberOption("lock-wait", 1, 600000,
                 "milliseconds a vote waits for a busy database, 2000 unless given"),
    NumberOption("tally-threshold", 1, 1000000,
                 "votes from which the status shows a state, 10 unless given"),
    NumberOption(
        "tally-interval", 0, 86400,
        "seconds between countings of the published tallies (0: at every use); 900 unless given"),
    NumberOption("installations-max", 1, 1000000000,
                 "installations kept; beyond, those seen longest ago are deleted", "1000000"),
    NumberOption("smtp-interval", 1, 86400, "seconds between deliveries of the outbox", "30"),
    TextOption("metrics-address", "HOST:PORT",
               "serve GET /metrics (Prometheus) there alone; off unless given, keep it on "
               "loopback"),
    TextOption("tls-cert", "FILE", "serve HTTPS only, with this certificate chain (PEM)"),
    TextOption("tls-key", "FILE", "the certificate's private key (PEM)"),
    NumberOption("http-redirect", 0, 65535,
                 "with HTTPS, plain HTTP on this port redirects every request there"),
    NumberOption("retention", 1, 36500,
                 "days a vote's personal data is kept once its messages are sent", "365"),
    TextOption("bounce-maildir", "DIR",
               "the Maildir of --bounce-address, read for bounces after each delivery"),
    TextOption("public-url", "URL",
               "the server's address in confirmation links; http://LISTEN:PORT unless given"),
    NumberOption("confirm-hours", 1, 8760, "hours a confirmation link stays valid", "48"),
    NumberOption("trust-days", 0, 36500,
                 "days a confirmed sender is not asked again; 0: asked for every vote", "180"),
    NumberOption("votes-per-address-minute", 0, 100000000,
                 "votes one client address may post in a minute; 0: no bound; 300 unless given"),
    NumberOption("votes-per-address-day", 0, 100000000,
                 "votes one client address may post in a day; 0: no bound; 10000 unless given"),
    NumberOption("votes-per-email-day", 0, 100000000,
                 "votes in one voter's name in a day; 0: no bound; 20 unless given"),
    NumberOption("emails-per-address-day", 0, 100000000,
                 "e-mail addresses whose first vote of a day comes from one client address; 0: "
                 "no bound; 2000 unless given"),
    NumberOption("admin-port", 0, 65535,
                 "serve the web administration on this port alone (0: any free one); off "
                 "unless given"),
    TextOption("admin-address", "ADDR", "the address the administration listens on", "127.0.0.1"),
    TextListOption("admin-origin", "URL",
                   "where staff reach the administration besides its own address, "
                   "https://admin.example.org (behind a proxy, by a name)"),
    TextOption("release-publisher", "CERT",
               "the publisher a release uploaded to the administration must be signed by, as "
               "publish-version's --publisher"),
    TextOption("release-authority", "CA",
               "the authority that publisher's certificate chains to, as publish-version's "
               "--authority"),
};
// The meaning of 0 differs between the options, so one test for 0 cannot serve them together: for
// port and admin-port it is any free port, for threads one per CPU, for tally-interval a count at
// every use, for trust-days a question at every vote, and for per-address and the vote bounds no
// limit. The ranges of deadline, lock-wait, tally-threshold and retention start at 1 instead.
// Options that belong together, such as tls-cert with tls-key or release-publisher with
// admin-port, are separate entries, and nothing in the table ties them.
int ServeCommand(const CommandLine& line);

} // namespace voxserver
