#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_script_host.h"
#include "support/test_environment.h"

namespace bx::test {

// Sets an environment variable of the test program for the life of the object, as the program
// might have been started with it, and puts the old value back.
class ScopedEnvironmentVariable {
  public:
    ScopedEnvironmentVariable(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironmentVariable() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

using EnvironmentOverrides = std::vector<std::pair<std::string, std::string>>;

// Script-host options: what the scripts get on top of their environment and, when given, a
// stand-in for the administrator helper, used even when the tests run as root.
inline platform::ShellScriptHostOptions hostOptions(EnvironmentOverrides overrides,
                                                    const std::string& helper = {}) {
    platform::ShellScriptHostOptions options;
    options.environmentOverrides = std::move(overrides);
    if (!helper.empty()) {
        options.elevationHelper = helper;
        options.useElevationHelperEvenAsRoot = true;
    }
    return options;
}

inline void writeExecutable(const std::filesystem::path& path, const std::string& text) {
    writeFile(path, text);
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

inline std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '\0') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

inline unsigned fileMode(const std::filesystem::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

inline uid_t fileOwner(const std::filesystem::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return static_cast<uid_t>(-1);
    return info.st_uid;
}

}  // namespace bx::test
