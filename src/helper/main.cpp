// bexomer-run-script SCRIPT [ARGUMENT...]
//
// Runs one of the installed bundles' privileged scripts with /bin/bash as root, for pkexec and
// the polkit action that names this program. The script's exit status and standard error pass
// through unchanged. The helper's own refusals exit 64 (usage) or 77 (not allowed), never 126
// or 127, which the caller reads as pkexec's own answers.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "helper/script_check.h"

namespace {

// The caller reads it to know that pkexec started the command; the same text the caller's own
// shell wrapper writes.
constexpr char kStartedMarker[] = "bexomer-shell-script-host: started\n";

int refuse(const std::string& why, int status) {
    std::fprintf(stderr, "bexomer-run-script: %s\n", why.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::fputs(kStartedMarker, stderr);
    std::fflush(stderr);
    if (argc < 2) return refuse("usage: bexomer-run-script SCRIPT [ARGUMENT...]", 64);
    if (geteuid() != 0) return refuse("must run as root", 77);

    auto checked = bx::helper::checkScript(BEXOMER_INSTALL_PREFIX, argv[1]);
    if (auto* refusal = std::get_if<bx::helper::Refusal>(&checked)) return refuse(refusal->why, 77);
    const std::string script = std::get<bx::helper::AllowedScript>(checked).path;

    // A fixed environment, as for any privileged run; pkexec's word on who asked is kept so that
    // the scripts know whose preferences they put in place.
    std::vector<std::string> environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
                                            "LOGNAME=root", "USER=root", "SHELL=/bin/sh"};
    if (const char* caller = std::getenv("PKEXEC_UID")) {
        environment.push_back(std::string("PKEXEC_UID=") + caller);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<char*> arguments = {const_cast<char*>("/bin/bash"),
                                    const_cast<char*>(script.c_str())};
    for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);

    if (chdir("/") != 0) return refuse("cannot change to /", 77);
    execve("/bin/bash", arguments.data(), envp.data());
    return refuse("cannot start /bin/bash", 77);
}
