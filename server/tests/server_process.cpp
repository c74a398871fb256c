/*
 * Starts the server binary as a child process with its standard output on a pipe. One caller keeps
 * the child running: it reads the first output line as the port, then signals, waits for or kills
 * the child. The other reads all output to its end and then collects the wait status. In the
 * class, pid_ above 0 means a child not yet reaped.
 */
#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace voxserver {
namespace {

// Starts VOX_SERVER_BINARY with words, its standard output on a pipe; the pipe's read end.
pid_t Spawn(const std::vector<std::string>& words, const std::string& errors, int& output) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The pointers in argv point into the strings of all, so all must not change between here and
    // the spawn.
    std::vector<std::string> all = {VOX_SERVER_BINARY};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : all) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave pid unspecified, hence the reset to -1.
    if (posix_spawn(&pid, VOX_SERVER_BINARY, &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, reads would not see end of file after the child exits.
    close(out[1]);
    output = out[0];
    return pid;
}

} // namespace

ServerProcess::ServerProcess(const std::string& db, const std::string& log,
                             const std::vector<std::string>& extra) {
    std::vector<std::string> words = {"serve", "--db", db, "--port", "0", "--log", log};
    words.insert(words.end(), extra.begin(), extra.end());
    int out = -1;
    pid_ = Spawn(words, log, out);
    std::string line;
    pollfd wait{out, POLLIN, 0};
    // The 60 seconds start anew for each chunk; "41" then "233\n" gives port 41233, and no full
    // line gives 0.
    while (pid_ > 0 && line.find('\n') == std::string::npos && poll(&wait, 1, 60000) == 1) {
        char chunk[64];
        ssize_t n = read(out, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        line.append(chunk, static_cast<size_t>(n));
    }
    close(out);
    port_ = line.find('\n') == std::string::npos ? 0 : std::atoi(line.c_str());
}

ServerProcess::~ServerProcess() {
    Kill();
}

void ServerProcess::Signal(int signal) const {
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

int ServerProcess::Wait(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Once reaped, the number may belong to another process, so Kill and Signal must no
            // longer use it.
            pid_ = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
    return -1;
}

void ServerProcess::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

std::string RunVoxserver(const std::vector<std::string>& words, int& status,
                         const std::string& errors) {
    int out = -1;
    pid_t pid = Spawn(words, errors, out);
    std::string output;
    char chunk[4096];
    ssize_t n;
    // Reading to the end comes before waitpid: a child blocked on a full pipe would not exit.
    while (out >= 0 && (n = read(out, chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<size_t>(n));
    }
    if (out >= 0) {
        close(out);
    }
    status = -1;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    return output;
}

} // namespace voxserver
