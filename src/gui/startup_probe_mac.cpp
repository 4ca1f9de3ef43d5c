// macOS: no /proc; the process's start time comes from the kernel's process table and its peak
// memory from getrusage. The window is on the screen once the event loop has run after show().
#include <sys/resource.h>
#include <sys/sysctl.h>
#include <sys/time.h>
#include <unistd.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/startup_probe.h"

namespace bx::gui {

namespace {

// Milliseconds since the kernel started this process, or -1.
double millisecondsSinceProcessStart() {
    int query[] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, getpid()};
    kinfo_proc info{};
    size_t size = sizeof info;
    if (sysctl(query, 4, &info, &size, nullptr, 0) != 0) return -1;
    timeval now{};
    gettimeofday(&now, nullptr);
    const timeval start = info.kp_proc.p_starttime;
    return (now.tv_sec - start.tv_sec) * 1000.0 + (now.tv_usec - start.tv_usec) / 1000.0;
}

// The peak resident size in kB (macOS gives ru_maxrss in bytes), or -1.
long peakResidentKilobytes() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return static_cast<long>(usage.ru_maxrss / 1024);
}

}  // namespace

void armStartupProbe(wxTopLevelWindow* window) {
    const char* probe = std::getenv("BEXOMER_STARTUP_PROBE");
    if (!window || !probe || std::strcmp(probe, "1") != 0) return;
    window->CallAfter([] {
        std::fprintf(
            stderr, "startup probe: window mapped %.0f ms after the process started, peak %ld kB\n",
            millisecondsSinceProcessStart(), peakResidentKilobytes());
        std::fflush(stderr);
        // Start-up ends here; tearing the toolkit down is not part of it.
        std::_Exit(0);
    });
}

}  // namespace bx::gui
