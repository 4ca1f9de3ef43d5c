#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace bx::platform {

namespace {
std::string userHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}
}  // namespace

Environment Environment::current() {
    Environment environment;
    environment.bundle = Bundle::main();
    environment.homeDirectory = userHomeDirectory();
    while (environment.homeDirectory.size() > 1 && environment.homeDirectory.back() == '/') {
        environment.homeDirectory.pop_back();
    }
    environment.writeDirectory = "/tmp/";
    return environment;
}

}  // namespace bx::platform
