#include "unattended/finishing_script_host.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "platform/log.h"

namespace bx::unattended {

namespace {

constexpr std::array<int, 4> kHeldOff = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};

// What the handler reads: set before the handler is installed, never freed while it may run.
std::atomic<const std::string*> gNotice{nullptr};
volatile sig_atomic_t gSignalled = 0;

extern "C" void heldOff(int signal) {
    if (gSignalled == 0) {
        gSignalled = signal;
        if (const std::string* notice = gNotice.load()) {
            // A closed standard error fails this write and nothing else: SIGPIPE is held off.
            ssize_t ignored = write(STDERR_FILENO, notice->data(), notice->size());
            (void)ignored;
        }
    }
}

}  // namespace

FinishingScriptHost::FinishingScriptHost(platform::ScriptHost& scripts, std::string notice)
    : scripts_(scripts), notice_(std::move(notice) + "\n") {}

platform::ScriptOutcome FinishingScriptHost::run(const std::string& source) {
    gSignalled = 0;
    gNotice.store(&notice_);
    std::array<struct sigaction, kHeldOff.size()> before{};
    struct sigaction action {};
    action.sa_handler = heldOff;
    sigemptyset(&action.sa_mask);
    // Reads and waits that a signal interrupts go on where they were.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kHeldOff.size(); ++i) sigaction(kHeldOff[i], &action, &before[i]);

    platform::ScriptOutcome outcome = scripts_.run(source);

    for (std::size_t i = 0; i < kHeldOff.size(); ++i) sigaction(kHeldOff[i], &before[i], nullptr);
    gNotice.store(nullptr);
    if (gSignalled != 0) {
        platform::logf(
            "Signal {} came while a script was changing the machine: the script was "
            "run to its end first",
            static_cast<int>(gSignalled));
    }
    return outcome;
}

}  // namespace bx::unattended
