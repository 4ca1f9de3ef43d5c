/*
 * Runs a real tinyproxy on loopback, with basic authentication, for as long as a test needs it.
 * Starting makes a temporary folder for its configuration, logs and pid file, then forks the
 * program and polls until its port accepts connections; the folder stays until destruction, so
 * logs can be read after a stop. pid_ ties the methods together: a positive value means a child
 * that still has to be reaped.
 */
#include "support/tinyproxy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "support/processes.h"
#include "support/test_environment.h"

namespace bx::test {

namespace {
// tinyproxy where PATH finds it: /usr/bin on Debian, Homebrew's bin on a Mac (/opt/homebrew or
// /usr/local); empty when it is nowhere on PATH.
std::string programPath() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (true) {
        const auto colon = rest.find(':');
        // Without a colon, find gives npos and substr takes all that is left, so the last folder
        // is tried before the loop ends.
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty()) {
            const std::string candidate = std::string(folder) + "/tinyproxy";
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}
}  // namespace

bool Tinyproxy::available() {
    return !programPath().empty();
}

Tinyproxy::~Tinyproxy() {
    // The proxy must be gone before its folder is removed, or it could still be writing there.
    stop();
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

bool Tinyproxy::start(const std::string& user, const std::string& password) {
    const std::string program = programPath();
    if (program.empty()) {
        error_ = "tinyproxy is not installed (not on PATH)";
        return false;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bexomer-tinyproxy-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error_ = "mkdtemp failed";
        return false;
    }
    // Set before the first attempt, so the destructor removes the folder even if the proxy does
    // not come up.
    directory_ = pattern;
    const auto config = directory_ / "tinyproxy.conf";
    const auto output = directory_ / "output.log";

    // The port can be taken between finding it and tinyproxy binding it; try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        writeFile(config, "Port " + std::to_string(port_) +
                              "\n"
                              "Listen 127.0.0.1\n"
                              "Timeout 30\n"
                              "MaxClients 20\n"
                              "Allow 127.0.0.1\n"
                              "BasicAuth " +
                              user + " " + password +
                              "\n"
                              "PidFile \"" +
                              (directory_ / "tinyproxy.pid").string() +
                              "\"\n"
                              "LogFile \"" +
                              (directory_ / "tinyproxy.log").string() +
                              "\"\n"
                              "LogLevel Info\n");
        // Made before the fork, so the child needs no allocation between fork and exec.
        const std::string configPath = config.string();
        const std::string outputPath = output.string();
        pid_ = ::fork();
        if (pid_ < 0) {
            error_ = "fork failed";
            return false;
        }
        // With -d the program stays in the foreground, so pid_ is the proxy itself and not a
        // parent that has already exited.
        if (pid_ == 0) {
            int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                ::dup2(fd, STDOUT_FILENO);
                ::dup2(fd, STDERR_FILENO);
            }
            ::execl(program.c_str(), program.c_str(), "-d", "-c", configPath.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // An early exit, as when the port was taken, is reaped by this call. Clearing pid_
            // keeps stop() from signalling a number the system may reuse, and the next attempt
            // asks for a port again.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            // Probes for about 50 ms, then goes back to check whether the child has died.
            if (waitForLoopbackPort(port_, 0.05)) return true;
        }
        // Ends a child that ran for five seconds without accepting connections; after an early
        // exit it does nothing.
        stop();
    }
    error_ = "tinyproxy did not come up: " + readFile(output) + log();
    return false;
}

void Tinyproxy::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Zero means still running. A child that has not ended five seconds after SIGTERM is
        // killed, and the blocking wait then reaps it.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }
}

std::string Tinyproxy::log() const {
    return directory_.empty() ? std::string() : readFile(directory_ / "tinyproxy.log");
}

}  // namespace bx::test
