// Linux: process 1's limits from /proc/1/limits, close_range and oom_score_adj.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/child_process.h"

namespace bx::platform::detail {

namespace {

// The rows of /proc/PID/limits, by the names the kernel prints.
constexpr std::array<std::pair<std::string_view, int>, 16> kRows = {{
    {"Max cpu time", RLIMIT_CPU},
    {"Max file size", RLIMIT_FSIZE},
    {"Max data size", RLIMIT_DATA},
    {"Max stack size", RLIMIT_STACK},
    {"Max core file size", RLIMIT_CORE},
    {"Max resident set", RLIMIT_RSS},
    {"Max processes", RLIMIT_NPROC},
    {"Max open files", RLIMIT_NOFILE},
    {"Max locked memory", RLIMIT_MEMLOCK},
    {"Max address space", RLIMIT_AS},
    {"Max file locks", RLIMIT_LOCKS},
    {"Max pending signals", RLIMIT_SIGPENDING},
    {"Max msgqueue size", RLIMIT_MSGQUEUE},
    {"Max nice priority", RLIMIT_NICE},
    {"Max realtime priority", RLIMIT_RTPRIO},
    {"Max realtime timeout", RLIMIT_RTTIME},
}};

bool parseValue(const std::string& word, rlim_t& value) {
    if (word == "unlimited") {
        value = RLIM_INFINITY;
        return true;
    }
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return false;
    value = static_cast<rlim_t>(std::strtoull(word.c_str(), nullptr, 10));
    return true;
}

}  // namespace

std::vector<ResourceLimit> systemResourceLimits() {
    std::vector<ResourceLimit> limits;
    std::ifstream file("/proc/1/limits");
    for (std::string line; std::getline(file, line);) {
        for (const auto& [name, resource] : kRows) {
            // The name is followed by the padding of its column; "Max file size" is no prefix
            // of another row's name but "Max file locks" shares "Max file ".
            if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() ||
                line[name.size()] != ' ') {
                continue;
            }
            std::istringstream rest(line.substr(name.size()));
            std::string soft, hard;
            ResourceLimit limit{resource, 0, 0};
            if (rest >> soft >> hard && parseValue(soft, limit.soft) &&
                parseValue(hard, limit.hard)) {
                limits.push_back(limit);
            }
        }
    }
    if (!limits.empty()) return limits;
    // Without /proc (a chroot), the usual defaults of a Linux system: no limit on what a script
    // may write or compute, 8 MiB of stack, 1024 open files.
    return {{RLIMIT_FSIZE, RLIM_INFINITY, RLIM_INFINITY},
            {RLIMIT_CORE, 0, RLIM_INFINITY},
            {RLIMIT_CPU, RLIM_INFINITY, RLIM_INFINITY},
            {RLIMIT_DATA, RLIM_INFINITY, RLIM_INFINITY},
            {RLIMIT_AS, RLIM_INFINITY, RLIM_INFINITY},
            {RLIMIT_STACK, 8u << 20, RLIM_INFINITY},
            {RLIMIT_NOFILE, 1024, 4096}};
}

void resetOutOfMemoryAdjustment() noexcept {
    const int fd = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t ignored = write(fd, "0", 1);
    (void)ignored;
    close(fd);
}

void closeDescriptorsFrom(int lowest, int limit) noexcept {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, static_cast<unsigned>(lowest), ~0u, 0u) == 0) return;
#endif
    for (int fd = lowest; fd < limit; ++fd) close(fd);
}

}  // namespace bx::platform::detail
