// voxserver serve as a process of its own, as an operator runs it: its port read from its first
// line of output, its standard error appended to a file.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace voxserver {

class ServerProcess {
  public:
    // Runs `voxserver serve --db DB --port 0 --log LOG EXTRA...`, its standard error into log.
    ServerProcess(const std::string& db, const std::string& log,
                  const std::vector<std::string>& extra = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;
    // Waits for the process to end, at most seconds, then kills it; its wait status, or -1 when
    // it had to be killed.
    int Wait(int seconds);
    void Kill();

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Runs voxserver with these words; its standard output, and its wait status in status. Its
// standard error is appended to errors.
std::string RunVoxserver(const std::vector<std::string>& words, int& status,
                         const std::string& errors = "/dev/null");

} // namespace voxserver
