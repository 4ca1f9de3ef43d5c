// bexomer-run-script SCRIPT [ARGUMENT...]
// bexomer-run-script --user UID SCRIPT-NAME [ARGUMENT...]     (macOS, through osascript)
//
// Runs one of the installed bundles' privileged scripts with /bin/bash as root, for pkexec and
// the polkit action that names this program. The script and every argument are checked first
// (script_check.h): the action lets its callers run exactly what the program itself runs. The
// script runs with nothing of its caller's but the checked arguments and pkexec's word on who
// asked: a fixed environment, default signal dispositions and resource limits, in a session of
// its own, so that no caller can stop it half-way (Ctrl-C, Ctrl-Z, a hang-up) or cut what it
// writes short (a file size limit). The script's exit status and standard error pass through
// unchanged. The helper's own refusals
// exit 64 (usage) or 77 (not allowed), never 126 or 127, which the caller reads as pkexec's own
// answers, and are written as one line to standard error and to the system log.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The script runs in a child that starts a session of its own, away from the caller's terminal
// and its process group, which the terminal's Ctrl-C, Ctrl-Z and hang-up reach. (pkexec itself
// leads a process group when started by a shell or by the programs, so it cannot start a
// session.) This process waits for it, deaf to those signals, and exits as the script did.
// Answers in the child; never returns in this process.
void continueInNewSession() {
    const pid_t child = fork();
    if (child < 0)
        std::exit(refuse(std::string("cannot start the script: ") + std::strerror(errno), 77));
    if (child == 0) {
        if (setsid() < 0) std::_Exit(refuse("cannot start a session", 77));
        return;
    }
    for (int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP}) {
        ::signal(signal, SIG_IGN);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) std::_Exit(77);
    }
    if (WIFEXITED(status)) std::_Exit(WEXITSTATUS(status));
    std::_Exit(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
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
    if (auto refusal = bx::helper::resetResourceLimits()) {
        return refuse(refusal->why, refusal->status);
    }

    // A fixed environment, as for any privileged run; pkexec's word on who asked is kept so that
    // the scripts know whose preferences they put in place.
    std::vector<std::string> environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
                                            "LOGNAME=root", "USER=root", "SHELL=/bin/sh"};
    if (!callerText.empty()) environment.push_back("PKEXEC_UID=" + callerText);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<char*> arguments = {const_cast<char*>("/bin/bash"), run.script.data()};
    for (auto& argument : run.arguments) arguments.push_back(argument.data());
    arguments.push_back(nullptr);

    if (chdir("/") != 0) return refuse("cannot change to /", 77);
    continueInNewSession();
    execve("/bin/bash", arguments.data(), envp.data());
    return refuse("cannot start /bin/bash", 77);
}
