#include "unattended/machine_state.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/child_process.h"
#include "platform/file_bytes.h"

// glibc's unistd.h declares it; macOS's does not.
extern char** environ;

namespace bx::unattended {

std::vector<std::string> cupsEnglishEnvironment(const char* const* environment) {
    std::vector<std::string> entries;
    for (const char* const* entry = environment; entry && *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("LC_", 0) == 0 || text.rfind("LANG", 0) == 0 ||
            text.rfind("SOFTWARE=", 0) == 0) {
            continue;
        }
        entries.push_back(text);
    }
    entries.emplace_back("LC_ALL=C");
    entries.emplace_back("LANG=C");
    entries.emplace_back("SOFTWARE=bexomer");
    return entries;
}

namespace {

// A root run asks the scheduler this process's CUPS library asks (CUPS_SERVER, when set) and
// gives lpstat nothing else of its caller's; any other run keeps its session's environment.
std::vector<std::string> lpstatEnvironment() {
    if (!platform::runningAsRoot()) return cupsEnglishEnvironment(environ);
    std::vector<std::string> fixed = platform::fixedPrivilegedEnvironment();
    if (const char* server = std::getenv("CUPS_SERVER"); server && *server) {
        fixed.push_back(std::string("CUPS_SERVER=") + server);
    }
    std::vector<const char*> entries;
    for (const auto& entry : fixed) entries.push_back(entry.c_str());
    entries.push_back(nullptr);
    return cupsEnglishEnvironment(entries.data());
}

// lpstat's answer as it stands, whatever it is: a missing tool or a stopped scheduler answers
// the same before and after, and so changes nothing.
std::string lpstat(const std::string& option) {
    platform::ChildProcessResult run =
        platform::runChildProcess({"/usr/bin/lpstat", option}, lpstatEnvironment());
    if (!run.started) return "(not found)";
    return run.standardOutput + "\n" + std::to_string(run.exitStatus);
}

}  // namespace

std::string PrintingSetupState::snapshot() const {
    std::ostringstream state;
    // Only our backend's queues: other printers coming and going are none of this run's doing.
    std::istringstream devices(lpstat("-v"));
    for (std::string line; std::getline(devices, line);) {
        if (line.find(": lintora:") != std::string::npos) state << line << '\n';
    }
    state << "default: " << lpstat("-d") << '\n';
    for (const auto& path : preferencesFiles_) {
        state << path << ": " << platform::readFileInOwnersFolder(path).value_or("(none)") << '\n';
    }
    return state.str();
}

}  // namespace bx::unattended
