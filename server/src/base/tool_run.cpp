/*
 * Starts a program with its output going into a pipe, reads the pipe until it closes, then
 * collects the exit status. When the pipe or the spawn fails, the result keeps its defaults: not
 * started, exit code -1.
 */
#include "base/tool_run.h"

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace voxserver {

ToolResult RunTool(const std::vector<std::string>& argv) {
    ToolResult result;
    int out[2];
    if (argv.empty() || pipe(out) != 0) {
        return result;
    }
    // posix_spawnp wants writable char pointers; these point into words, which must stay unchanged
    // until the spawn.
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    // A tool that asks for input meets end of file at once and does not wait for an answer.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, words[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end, the read below would never see end of file.
    close(out[1]);
    if (spawned == 0) {
        char chunk[4096];
        ssize_t n;
        while ((n = read(out[0], chunk, sizeof chunk)) > 0) {
            // The tools print a page at most; more is not read into memory.
            if (result.output.size() < (1u << 20)) {
                result.output.append(chunk, static_cast<size_t>(n));
            }
        }
    }
    close(out[0]);
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // posix_spawnp reports a missing program as exit code 127 of the child.
    result.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    // A tool ended by a signal has no exit code and reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace voxserver
