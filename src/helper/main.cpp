// bexomer-run-script SCRIPT [ARGUMENT...]
// bexomer-run-script --user UID SCRIPT-NAME [ARGUMENT...]     (macOS, through osascript)
//
// Runs one of the installed bundles' privileged scripts with /bin/bash as root, for pkexec and
// the polkit action that names this program. The script and every argument are checked first
// (script_check.h): the action lets its callers run exactly what the program itself runs. The
// script starts through the programs' own door (platform/child_process.h, compiled into this
// program) with nothing of its caller's but the checked arguments and pkexec's word on who
// asked: a fixed environment, default signal dispositions, the resource limits, nice value and
// out-of-memory adjustment the system gives its services, in a session of its own, so that no
// caller can stop it half-way (Ctrl-C, Ctrl-Z, a hang-up) or cut what it writes short (a file
// size limit). Once it has started, this process ignores hang-up, interrupt, terminate and broken
// pipe and passes on what the script writes, dropping what its caller no longer reads, until the
// script ends: a closed terminal cannot end the script through a write. The script's exit status
// and output pass through unchanged. The helper's own refusals exit 64 (usage) or 77 (not
// allowed), never 126 or 127, which the caller reads as pkexec's own answers, and are written as
// one line to standard error and to the system log.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "helper/script_check.h"
#include "platform/child_process.h"

namespace {

// The caller reads it to know that pkexec started the command; the same text the caller's own
// shell wrapper writes.
constexpr char kStartedMarker[] = "bexomer-shell-script-host: started\n";

// The refusal quotes what the caller gave: one line, with no control character reaching a
// terminal or the log.
std::string oneLine(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0xf];
        } else {
            line += c;
        }
    }
    return line;
}

int refuse(const std::string& reason, int status) {
    const std::string why = oneLine(reason);
    std::fprintf(stderr, "bexomer-run-script: %s\n", why.c_str());
    // Whoever called the helper reads its standard error; the administrator reads this.
    openlog("bexomer-run-script", LOG_PID, LOG_AUTHPRIV);
    syslog(LOG_WARNING, "refused: %s", why.c_str());
    closelog();
    return status;
}

// A descriptor 0-2 the caller left closed would be taken by the next file opened, and a script
// writing to "standard error" would write into it.
void openMissingStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) std::_Exit(77);
        if (opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// Every signal's disposition back to the default and none blocked: an ignored SIGTERM, SIGPIPE or
// SIGXFSZ, or a blocked one, is inherited across exec and would change how the script ends.
void resetSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);  // fails only for signals the C library keeps
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// From here on the script changes the machine: nothing the caller's terminal or process group
// receives ends this process, which would close the pipes the script writes to. (The script
// itself starts in a session of its own, with the default dispositions.)
void ignoreUntilTheScriptEnds() {
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) {
        ::signal(signal, SIG_IGN);
    }
}

// Passes a piece of the script's output on to the same stream of this process. A caller that
// stopped reading (a closed terminal, a pipe whose reader ended) gets nothing more on that
// stream; the script goes on.
void forward(bool (&reading)[3], int stream, const char* data, std::size_t size) {
    while (reading[stream] && size > 0) {
        const ssize_t written = write(stream, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            reading[stream] = false;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

int main(int argc, char** argv) {
    openMissingStandardDescriptors();
    resetSignals();
    // The files the scripts create (the queue's, the state files) must not take the caller's mask.
    umask(022);
    std::fputs(kStartedMarker, stderr);
    std::fflush(stderr);
    if (argc < 2) return refuse("usage: bexomer-run-script SCRIPT [ARGUMENT...]", 64);
    if (geteuid() != 0) return refuse("must run as root", 77);

    // Who asked: pkexec's PKEXEC_UID on Linux, the checked --user word on macOS.
    const std::vector<std::string> words(argv + 1, argv + argc);
    auto checked = bx::helper::checkInvocation(words, std::getenv("PKEXEC_UID"));
    if (auto* refusal = std::get_if<bx::helper::Refusal>(&checked)) {
        return refuse(refusal->why, refusal->status);
    }
    auto& [run, callerText] = std::get<bx::helper::Invocation>(checked);

    // A fixed environment, as for any privileged run; pkexec's word on who asked is kept so that
    // the scripts know whose preferences they put in place. The door also gives the script the
    // system's resource limits in place of the caller's.
    bx::platform::ChildProcessOptions options;
    options.environment = bx::platform::fixedPrivilegedEnvironment();
    if (!callerText.empty()) options.environment->push_back("PKEXEC_UID=" + callerText);
    bool reading[3] = {false, true, true};  // whether the caller still takes each stream
    options.onOutput = [&reading](int stream, const char* data, std::size_t size) {
        forward(reading, stream, data, size);
    };

    std::vector<std::string> arguments = {"/bin/bash", run.script};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());

    if (chdir("/") != 0) return refuse("cannot change to /", 77);
    ignoreUntilTheScriptEnds();
    std::fflush(stdout);
    const auto ran = bx::platform::runChildProcess(arguments, options);
    if (!ran.started) return refuse("cannot start the script: " + ran.startError, 77);
    if (ran.exited) return ran.exitStatus;
    return 128 + ran.signal;
}
