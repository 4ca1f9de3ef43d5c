#include "gui/startup_probe.h"

#include <wx/toplevel.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace bx::gui {

namespace {

// Milliseconds since the kernel started this process (clock-tick resolution), or -1.
double millisecondsSinceProcessStart() {
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold spaces, start after its ")".
    const auto end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    // starttime is field 22; the stream starts at field 3.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The VmHWM line of /proc/self/status in kB, or -1.
long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

[[noreturn]] void reportAndEnd() {
    std::fprintf(stderr,
                 "startup probe: window mapped %.0f ms after the process started, peak %ld kB\n",
                 millisecondsSinceProcessStart(), peakResidentKilobytes());
    std::fflush(stderr);
    // Start-up ends here; tearing the toolkit down is not part of it.
    std::_Exit(0);
}

#ifdef __WXGTK__
gboolean onMapped(GtkWidget*, GdkEvent*, gpointer) {
    reportAndEnd();
}
#endif

}  // namespace

void armStartupProbe(wxTopLevelWindow* window) {
    const char* probe = std::getenv("BEXOMER_STARTUP_PROBE");
    if (!window || !probe || std::strcmp(probe, "1") != 0) return;
#ifdef __WXGTK__
    // Armed before the window is shown: the event comes once the display has mapped it.
    g_signal_connect(window->GetHandle(), "map-event", G_CALLBACK(onMapped), nullptr);
#else
    window->CallAfter([] { reportAndEnd(); });
#endif
}

}  // namespace bx::gui
