// macOS: launchd's defaults, which `launchctl limit` shows: no limit but a stack of 8 MiB (64 MiB
// hard), no core file, 256 open files and the kernel's process counts.
#include <sys/resource.h>
#include <sys/sysctl.h>
#include <unistd.h>

#include "platform/child_process.h"

namespace bx::platform::detail {

namespace {

rlim_t kernelValue(const char* name, rlim_t otherwise) {
    int value = 0;
    size_t size = sizeof value;
    if (sysctlbyname(name, &value, &size, nullptr, 0) != 0 || value <= 0) return otherwise;
    return static_cast<rlim_t>(value);
}

}  // namespace

std::vector<ResourceLimit> systemResourceLimits() {
    constexpr rlim_t kNone = RLIM_INFINITY;
    return {
        {RLIMIT_CPU, kNone, kNone},
        {RLIMIT_FSIZE, kNone, kNone},
        {RLIMIT_DATA, kNone, kNone},
        {RLIMIT_STACK, 8u << 20, 67104768},
        {RLIMIT_CORE, 0, kNone},
        {RLIMIT_RSS, kNone, kNone},
        {RLIMIT_MEMLOCK, kNone, kNone},
        {RLIMIT_NPROC, kernelValue("kern.maxprocperuid", 2666), kernelValue("kern.maxproc", 4000)},
        {RLIMIT_NOFILE, 256, kNone},
    };
}

void resetOutOfMemoryAdjustment() noexcept {}

void closeDescriptorsFrom(int lowest, int limit) noexcept {
    for (int fd = lowest; fd < limit; ++fd) close(fd);
}

}  // namespace bx::platform::detail
