/*
 * Drives a private PostgreSQL cluster through a shell script and finds its processes in /proc. The
 * constructor learns the cluster's folder and connection string from the script's output, and the
 * later calls name the cluster by that folder. Stalling takes the process list once, stops those
 * processes and later resumes the same ones.
 */
#include "private_cluster.h"

#include <dirent.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace voxserver {
namespace {

// Runs scripts/pg-cluster with arguments; its standard output (or "ok" when quiet and it
// succeeded).
std::string RunClusterScript(const std::string& arguments, bool quiet = false) {
    std::string command = std::string(VOX_PG_CLUSTER_SCRIPT) + " " + arguments;
    if (quiet) {
        // The shell echoes "ok" only if the script exits with 0. The script's own output is still
        // collected, so a caller comparing with "ok" also relies on the script printing nothing.
        command += " && echo -n ok";
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return "";
    }
    std::string output;
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, n);
    }
    // Waits for the script to finish. Its exit status is not used: callers judge by the output
    // alone.
    pclose(pipe);
    return output;
}

// The parent of process pid, from /proc/PID/stat; 0 when it cannot be read.
pid_t ParentOf(const char* pid) {
    std::ifstream stat("/proc/" + std::string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    // pid (name) state ppid ...: the name may hold blanks, so read after its ')'.
    size_t close = line.rfind(')');
    // From "812 (a b) S 790 ..." the scan starts behind the last ')' and reads state 'S' and
    // parent 790.
    char state = 0;
    pid_t parent = 0;
    if (close == std::string::npos ||
        std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) {
        return 0;
    }
    return parent;
}

} // namespace

PrivateCluster::PrivateCluster() {
    std::string output = RunClusterScript("start");
    // The first line is the folder, the rest the connection string without its trailing newlines.
    // Output without a newline leaves both empty, which is how a failed start shows in Url().
    size_t newline = output.find('\n');
    if (newline != std::string::npos) {
        folder_ = output.substr(0, newline);
        url_ = output.substr(newline + 1);
        while (!url_.empty() && url_.back() == '\n') {
            url_.pop_back();
        }
    }
}

PrivateCluster::~PrivateCluster() {
    if (!folder_.empty()) {
        RunClusterScript("destroy " + folder_);
    }
}

bool PrivateCluster::Stop(const std::string& mode) {
    return RunClusterScript("stop " + folder_ + " " + mode, true) == "ok";
}

bool PrivateCluster::Start() {
    // Success means the output begins with the folder, as on the first start. url_ keeps the value
    // it got in the constructor.
    return RunClusterScript("start " + folder_).rfind(folder_, 0) == 0;
}

std::vector<pid_t> PrivateCluster::Processes() const {
    std::ifstream pidFile(folder_ + "/data/postmaster.pid");
    pid_t postmaster = 0;
    // The file's first line is the postmaster's process number. Zero or less must not get into the
    // list, because kill() takes such numbers for whole groups of processes.
    if (!(pidFile >> postmaster) || postmaster <= 0) {
        return {};
    }
    // The postmaster stands first, so StalledCluster stops it before its children and it can start
    // no more of them.
    std::vector<pid_t> pids{postmaster};
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        // Entries that are not process numbers, such as "self", give 0 and are passed over.
        pid_t pid = std::atoi(entry->d_name);
        if (pid > 0 && ParentOf(entry->d_name) == postmaster) {
            pids.push_back(pid);
        }
    }
    if (proc) {
        closedir(proc);
    }
    return pids;
}

StalledCluster::StalledCluster(const PrivateCluster& cluster) : pids_(cluster.Processes()) {
    for (pid_t pid : pids_) {
        kill(pid, SIGSTOP);
    }
}

StalledCluster::~StalledCluster() {
    // A stopped process does not act on an ordinary stop request until it is continued, so this
    // object must go before the cluster is stopped or destroyed; declaring it after the
    // PrivateCluster does that.
    for (pid_t pid : pids_) {
        kill(pid, SIGCONT);
    }
}

} // namespace voxserver
