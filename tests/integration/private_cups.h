#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bx::test {

// A CUPS scheduler of the test's own: its configuration, spool, logs and socket in a folder of
// the test's, its ServerBin a farm of links to the system's filters and daemons beside a backend
// folder of its own, so that the machine's printers are never touched. Clients reach it through
// CUPS_SERVER (the socket), which the test sets. Stopped when the object goes away.
class PrivateCups {
  public:
    // `folder` must be reachable by CUPS's unprivileged user (lp), which runs the filters and
    // the backends. `backendEnvironment` is passed to the filters and backends.
    PrivateCups(std::filesystem::path folder,
                std::vector<std::pair<std::string, std::string>> backendEnvironment);
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Nothing when the scheduler runs and answers; otherwise why not. It may be started again
    // after stop(), with the queues it had.
    std::optional<std::string> start();
    void stop();
    // While stopped: forgets every job, as a scheduler that lost its job cache does, so that it
    // numbers jobs from 1 again.
    void forgetJobs();

    std::filesystem::path socket() const { return folder_ / "cups.sock"; }
    std::filesystem::path serverRoot() const { return folder_ / "etc"; }
    std::filesystem::path serverBin() const { return folder_ / "serverbin"; }
    // The end of the scheduler's error log, for failure messages.
    std::string logTail() const;

  private:
    std::filesystem::path folder_;
    std::vector<std::pair<std::string, std::string>> backendEnvironment_;
    pid_t pid_ = -1;
};

}  // namespace bx::test
