/*
 * Works out whose home, login name and temporary folder the program uses. Both the home and the
 * name ask sudoInvokingUser first, so that under sudo they describe the same person, and fall back
 * to the password database entry of the real user.
 */
#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace bx::platform {

std::optional<uid_t> sudoInvokingUser() {
    if (getuid() != 0) return std::nullopt;
    const char* text = std::getenv("SUDO_UID");
    if (!text) return std::nullopt;
    const std::string_view digits(text);
    // A 32-bit user id has at most ten digits (4294967295), so the number always fits the unsigned
    // long long and from_chars cannot overflow.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // (uid_t)-1 is no user.
    if (value >= static_cast<uid_t>(-1)) return std::nullopt;
    return static_cast<uid_t>(value);
}

namespace {
std::string userHomeDirectory() {
    if (auto invoking = sudoInvokingUser()) {
        if (const passwd* entry = getpwuid(*invoking); entry && entry->pw_dir && *entry->pw_dir) {
            return entry->pw_dir;
        }
    }
    // Root's environment may be a user's (su -m, doas keepenv): a $HOME from it would have root
    // write into that user's folders.
    if (getuid() != 0 && geteuid() != 0) {
        if (const char* home = std::getenv("HOME"); home && *home) return home;
    }
    // Reached by root, and by a user whose HOME is unset or empty.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string userLoginName() {
    const uid_t user = sudoInvokingUser().value_or(getuid());
    if (const passwd* entry = getpwuid(user); entry && entry->pw_name) return entry->pw_name;
    return {};
}
}  // namespace

Environment Environment::current() {
    Environment environment;
    environment.bundle = Bundle::main();
    environment.homeDirectory = userHomeDirectory();
    // "/home/u//" becomes "/home/u", while a home of "/" keeps its only slash.
    while (environment.homeDirectory.size() > 1 && environment.homeDirectory.back() == '/') {
        environment.homeDirectory.pop_back();
    }
    environment.writeDirectory = temporaryWriteDirectory();
    environment.userName = userLoginName();
    return environment;
}

}  // namespace bx::platform
