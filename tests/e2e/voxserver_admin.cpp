#include "e2e/voxserver_admin.h"

#include <windows.h>

#include <cstdlib>

#include "e2e/program_driver.h"
#include "platform/handle_owners.h"

namespace {
// An unset variable becomes an empty text, since a std::string must not be built from null.
std::string Env(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// A single quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ZPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}
} // namespace

std::string UnixPathOf(const std::string& windowsPath) {
    if (windowsPath.size() < 2 || (windowsPath[0] != 'Z' && windowsPath[0] != 'z') ||
        windowsPath[1] != ':')
        return windowsPath;
    std::string path = windowsPath.substr(2);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string ShellWord(const std::string& word) {
    return Quoted(word);
}

AdminResult RunOnHost(const std::string& command) {
    static int sequence = 0;
    std::string dir = Env("VOX_E2E_DIR");
    std::string name = dir + "/admin-" + std::to_string(++sequence);
    // The exit code file appears last and whole: it says the output is complete.
    std::string script = "( " + command + " ) >" + Quoted(name + ".out") + " 2>&1; echo $? >" +
                         Quoted(name + ".tmp") + "; mv " + Quoted(name + ".tmp") + " " +
                         Quoted(name + ".rc");
    std::string commandLine = "/bin/sh -c \"" + script + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    AdminResult result;
    if (dir.empty() || !CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                       nullptr, nullptr, &startup, &process))
        return result;
    HandleOwner thread(process.hThread), owned(process.hProcess);
    // A Unix child's handle cannot be waited on under Wine: watch for the exit code file.
    std::string rcFile = ZPath(name + ".rc");
    if (!WaitUntil([&] { return FileExists(rcFile); }, 120000))
        return result;
    result.ExitCode = atoi(ReadWholeFile(rcFile).c_str());
    result.Output = ReadWholeFile(ZPath(name + ".out"));
    return result;
}

AdminResult RunVoxserver(const std::vector<std::string>& words) {
    std::string command = Quoted(Env("VOX_E2E_SERVER"));
    for (const std::string& word : words)
        command += " " + Quoted(word);
    return RunOnHost(command + " --db " + Quoted(Env("VOX_E2E_DB")));
}

void AwaitServerReadsTheCampaign() {
    // Two of the server's one-second checks, the second with time to rebuild its feeds.
    Sleep(2500);
}

// Starts with one record of one empty cell, so back().back() is valid from the first character on.
// Commas and line breaks inside quotes belong to the cell.
std::vector<CsvRow> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        std::string& cell = records.back().back();
        if (quoted) {
            // A doubled quote inside quotes stands for one: "a ""b""" reads as a "b".
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            records.emplace_back(1);
        } else if (c == '\n') {
            records.emplace_back(1);
        } else {
            cell += c;
        }
    }
    // A final line break has opened a record that holds nothing. For empty text this leaves no
    // records, and the loop below does not run.
    if (records.back().size() == 1 && records.back()[0].empty())
        records.pop_back();
    std::vector<CsvRow> rows;
    for (size_t r = 1; r < records.size(); ++r) {
        CsvRow row;
        // A short row lacks its last columns, and cells beyond the header are dropped.
        for (size_t c = 0; c < records[0].size() && c < records[r].size(); ++c)
            row[records[0][c]] = records[r][c];
        rows.push_back(row);
    }
    return rows;
}

// A failed command and an export without rows both give an empty list.
std::vector<CsvRow> Export(const char* what) {
    AdminResult result = RunVoxserver({what, "export"});
    return result.ExitCode == 0 ? ReadCsv(result.Output) : std::vector<CsvRow>{};
}
