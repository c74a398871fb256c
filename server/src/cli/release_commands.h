// The commands of the program's releases: publish-version, releases list, releases withdraw.
#pragma once
#include "cli/command_line.h"

namespace voxserver {

// The command takes exactly two operands, VERSION before FILE; the publisher, authority and note
// are options.
inline constexpr char PublishVersionUsage[] =
    "  publish-version VERSION FILE --publisher CERT [--authority CA] [--note TEXT]\n"
    "                                        publish a program release: FILE must be signed by\n"
    "                                        the publisher of CERT (chained to CA, else to the\n"
    "                                        system's authorities), name Voxtally VERSION in its\n"
    "                                        version information, and be newer than the\n"
    "                                        current release\n";
// The names are the ones PublishVersionCommand looks up. The publisher and authority together form
// the trust the file is checked against, while the note is only stored and listed.
inline constexpr OptionDeclaration PublishVersionOptions[] = {
    TextOption("publisher", "CERT", "the certificate of the release's publisher"),
    TextOption("authority", "CA", "the authority the publisher's certificate chains to"),
    TextOption("note", "TEXT", "a note shown with the release"),
};
int PublishVersionCommand(const CommandLine& line);

inline constexpr char ListReleasesUsage[] =
    "  releases list                         every release, the current one marked\n";
// An empty list is no error: it prints a line saying so and returns 0.
int ListReleasesCommand(const CommandLine& line);

inline constexpr char WithdrawReleaseUsage[] =
    "  releases withdraw VERSION             never offer this release again\n";
// Also names the release that older programs are offered instead, when there is one.
int WithdrawReleaseCommand(const CommandLine& line);

} // namespace voxserver
