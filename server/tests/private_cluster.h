// A PostgreSQL cluster of one test alone (scripts/pg-cluster), which the test may stop, restart
// and stall, never touching the cluster the other tests share.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace voxserver {

class PrivateCluster {
  public:
    PrivateCluster();
    ~PrivateCluster();
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;
    // The maintenance database's connection string; empty when the cluster did not start.
    const std::string& Url() const { return url_; }
    // mode: "fast" (every session ended, as an operator's restart ends them) or "immediate"
    // (the processes end at once, and the next start recovers from the write-ahead log).
    bool Stop(const std::string& mode = "fast");
    bool Start();
    bool Restart(const std::string& mode = "fast") { return Stop(mode) && Start(); }
    // The postmaster and every process it started (the backends among them); none when the
    // cluster does not run.
    std::vector<pid_t> Processes() const;

  private:
    std::string folder_;
    std::string url_;
};

// Every process of the cluster stopped (SIGSTOP) from construction to destruction: the
// database stalls, connections stay open and nothing answers.
class StalledCluster {
  public:
    explicit StalledCluster(const PrivateCluster& cluster);
    ~StalledCluster();
    StalledCluster(const StalledCluster&) = delete;
    StalledCluster& operator=(const StalledCluster&) = delete;
    size_t Count() const { return pids_.size(); }

  private:
    std::vector<pid_t> pids_;
};

} // namespace voxserver
