// The organisation's side of an end-to-end test: voxserver's administration commands, run on the
// host (Wine starts Unix programs too) against the database of the server that scripts/e2e-run
// started for this test.
#pragma once
#include <map>
#include <string>
#include <vector>

struct AdminResult {
    int ExitCode = -1;  // -1: the command did not finish
    std::string Output; // standard output and error
};

// Runs a command line of /bin/sh on the host (no double quotes in it: it travels inside them).
AdminResult RunOnHost(const std::string& command);
// A word for such a command line, in single quotes.
std::string ShellWord(const std::string& word);
// Runs "voxserver WORDS... --db DB". Words are passed to the shell in single quotes.
AdminResult RunVoxserver(const std::vector<std::string>& words);

// Waits until the running server has read a change a command just made: it reads the campaign's
// revision each second, and a feed does not wait for that read, so a program fetching its feed
// at once could still get the campaign before the change.
void AwaitServerReadsTheCampaign();

// A CSV export read back: one map from column name to cell per row.
using CsvRow = std::map<std::string, std::string>;
std::vector<CsvRow> ReadCsv(const std::string& text);
std::vector<CsvRow> Export(const char* what); // "votes", "invitations", "outbox", "installations"

// The Unix path of a Windows path on drive Z: (Z:\tmp\x -> /tmp/x); others unchanged.
std::string UnixPathOf(const std::string& windowsPath);
