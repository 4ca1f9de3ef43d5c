// How long the user-interface thread stalls while the setup window's server check waits for a
// slow print server: the setup window with its real waiter, the print-server double answering
// api/getServerIP after a delay, and a 10 ms timer whose longest gap between ticks is the
// longest stall. `--blocking` runs the check on the UI thread instead, as it ran before waits
// went off that thread. Needs a display (xvfb-run -a).
// Usage: wait-stall [--delay-ms N] [--blocking]

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/text_keys.h"
#include "gui/platform_wx.h"
#include "gui/setup_window.h"
#include "net/network_libraries.h"
#include "platform/log.h"
#include "print_server_double.h"
#include "run_queue_time.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx {
namespace {

using Clock = std::chrono::steady_clock;

// CPU time this thread has used: how much of a stall it spent working rather than waiting for
// a processor on a loaded machine.
std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct Tick {
    Clock::time_point wall;
    std::chrono::nanoseconds cpu;
    std::chrono::nanoseconds runQueue;
};
Tick tickNow() {
    return {Clock::now(), threadCpuTime(), threadRunQueueTime()};
}

void pumpEvents() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        if (auto* loop = wxEventLoopBase::GetActive()) {
            while (loop->Pending()) loop->Dispatch();
        }
        wxYield();
    }
}

int measure(std::chrono::milliseconds delay, bool blocking) {
    platform::LogCapture quiet;  // the check's log lines are not the figure
    test::TestEnvironment env;
    env.copyResource("xrc");
    env.copyResource("en.lproj");
    tools::PrintServerDouble server;
    if (!server.start()) {
        std::fprintf(stderr, "wait-stall: the print-server double did not start: %s\n",
                     server.error().c_str());
        return 1;
    }
    server.setAnswer("api/getServerIP", server.defaultAnswer("api/getServerIP").delayedBy(delay));
    env.setInitialConfiguration({{"PrinterDescription", "Office PDF"},
                                 {"ServerName", "127.0.0.1"},
                                 {"ServerPort", std::to_string(server.port())},
                                 {"UseHttps", "0"},
                                 {"UseProxy", "0"},
                                 {"UID", "10001"}});

    test::FakeServices fakes;
    gui::WxWaiter wxWaiter;
    gui::WxUiQueue wxQueue;
    fakes.interfaces.list = std::vector<platform::InterfaceAddress>{{"en0", true, "192.0.2.10"}};
    fakes.services.edition = app::Edition::Settings;
    fakes.services.environment = env.environment();
    fakes.services.strings = platform::StringTable::load(env.environment().bundle, {"en"});
    fakes.services.uiQueue = &wxQueue;
    if (!blocking) fakes.services.waiter = &wxWaiter;  // else the fakes' inline waiter

    gui::SetupWindow window(fakes.services);
    if (!window.load()) return 1;
    window.show();
    pumpEvents();
    auto* button =
        dynamic_cast<wxButton*>(window.frame()->FindWindow(wxString::FromUTF8("btnTestConnect")));
    if (!button) return 1;

    std::vector<Tick> ticks;
    wxTimer heartbeat;
    heartbeat.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ticks.push_back(tickNow()); });
    heartbeat.Start(10);
    const auto started = Clock::now();
    ticks.push_back(tickNow());
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    pumpEvents();  // a blocked loop gets its first tick only now
    ticks.push_back(tickNow());
    heartbeat.Stop();

    Clock::duration longest{};
    Clock::duration longestFrom{};
    std::chrono::nanoseconds longestWorking{}, longestQueued{};
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        if (ticks[i].wall - ticks[i - 1].wall > longest) {
            longest = ticks[i].wall - ticks[i - 1].wall;
            longestFrom = ticks[i - 1].wall - started;
            longestWorking = ticks[i].cpu - ticks[i - 1].cpu;
            longestQueued = ticks[i].runQueue - ticks[i - 1].runQueue;
        }
    }
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const bool succeeded = fakes.alerts.shown.size() == 1 &&
                           fakes.alerts.shown[0].messageText ==
                               fakes.services.text(app::text::ErrorTitleConnectSuccess);
    std::printf(
        "longest stall of the UI thread while a check waited %lld ms for the server: "
        "%lld ms, from %lld ms after the click; of it %lld ms working and %lld ms waiting for "
        "a processor (%s; check took %lld ms, %zu ticks)\n",
        static_cast<long long>(delay.count()),
        static_cast<long long>(duration_cast<milliseconds>(longest).count()),
        static_cast<long long>(duration_cast<milliseconds>(longestFrom).count()),
        static_cast<long long>(duration_cast<milliseconds>(longestWorking).count()),
        static_cast<long long>(duration_cast<milliseconds>(longestQueued).count()),
        blocking ? "check on the UI thread" : "check off the UI thread",
        static_cast<long long>(duration_cast<milliseconds>(ticks.back().wall - started).count()),
        ticks.size());
    if (!succeeded) {
        std::fprintf(stderr, "wait-stall: the check did not end in its success alert\n");
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace bx

int main(int argc, char** argv) {
    std::chrono::milliseconds delay{6000};
    bool blocking = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--blocking") {
            blocking = true;
        } else if (arg == "--delay-ms" && i + 1 < argc) {
            delay = std::chrono::milliseconds(std::atol(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: wait-stall [--delay-ms N] [--blocking]\n");
            return 2;
        }
    }
    int wxArgc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "wait-stall needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    int status = 0;
    {
        const bx::net::NetworkLibraries libraries;
        status = bx::measure(delay, blocking);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
