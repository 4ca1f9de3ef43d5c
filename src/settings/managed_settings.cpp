#include "settings/managed_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "platform/file_bytes.h"
#include "platform/log.h"
#include "settings/setting_keys.h"

namespace bx::settings {

namespace {

constexpr const char* kManagedFolder = "Library/Managed Preferences";

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// The lookup reads the files on every call: a file that is ignored is said once per reason.
void logIgnored(const std::string& path, const std::string& reason) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> said;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!said.emplace(path, reason).second) return;
    }
    platform::logf("Ignored the managed preferences {}: {}", path, reason);
}

// Why a file or folder that others may change is not trusted, or nothing.
std::optional<std::string> untrusted(const struct stat& info, uid_t owner) {
    if (info.st_uid != owner) {
        return "owned by uid " + std::to_string(info.st_uid) + ", not " + std::to_string(owner);
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by others";
    return std::nullopt;
}

}  // namespace

std::vector<std::string> managedPreferencesPaths(const platform::Environment& environment) {
    const std::filesystem::path folder =
        std::filesystem::path(environment.systemRoot) / kManagedFolder;
    std::vector<std::string> paths;
    // A name that is no single folder name names no user level.
    const std::string& user = environment.userName;
    if (!user.empty() && user != "." && user != ".." && user.find('/') == std::string::npos) {
        paths.push_back((folder / user / kPreferencesFileName).string());
    }
    paths.push_back((folder / kPreferencesFileName).string());
    return paths;
}

std::optional<platform::StringDictionary> readManagedPreferences(
    const std::string& path, const platform::Environment& environment) {
    const std::filesystem::path root = environment.systemRoot;
    const std::filesystem::path relative = std::filesystem::path(path).lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    const uid_t owner = environment.managedPreferencesOwner;
    // Nothing there is no error and says nothing (the user level is mostly absent); what is
    // there is then checked on the way that cannot be swapped under the check.
    struct stat there {};
    if (lstat(path.c_str(), &there) != 0 && errno == ENOENT) return std::nullopt;

    // Folder by folder from the system root, never through a link, each checked through the
    // descriptor that is then opened from.
    Descriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return std::nullopt;
    std::filesystem::path reached = root;
    std::vector<std::filesystem::path> parts(relative.begin(), relative.end());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        struct stat info {};
        if (fstat(folder.get(), &info) != 0) return std::nullopt;
        if (auto why = untrusted(info, owner)) {
            logIgnored(path, "the folder " + reached.string() + " is " + *why);
            return std::nullopt;
        }
        const bool last = i + 1 == parts.size();
        const int flags =
            O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (last ? 0 : O_DIRECTORY);
        Descriptor next(openat(folder.get(), parts[i].c_str(), flags));
        reached /= parts[i];
        if (next.get() < 0) {
            // Nothing there is no error; a link where a folder or the file should be is.
            if (errno == ELOOP || errno == ENOTDIR) {
                logIgnored(path, reached.string() + " is a symbolic link or not a folder");
            } else if (errno != ENOENT) {
                logIgnored(path, std::strerror(errno));
            }
            return std::nullopt;
        }
        folder = std::move(next);
    }

    struct stat info {};
    if (fstat(folder.get(), &info) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode)) {
        logIgnored(path, "not a regular file");
        return std::nullopt;
    }
    if (auto why = untrusted(info, owner)) {
        logIgnored(path, "the file is " + *why);
        return std::nullopt;
    }
    const auto bytes = platform::readOpenFile(folder.get());
    auto settings = bytes ? platform::parseStringDictionary(*bytes) : std::nullopt;
    if (!settings) logIgnored(path, "not a property list of settings");
    return settings;
}

ManagedSettings readManagedSettings(const platform::Environment& environment) {
    ManagedSettings managed;
    for (const std::string& path : managedPreferencesPaths(environment)) {
        auto settings = readManagedPreferences(path, environment);
        if (!settings) continue;
        managed.files.push_back(path);
        for (auto& [key, value] : *settings) {
            if (managed.values.emplace(key, std::move(value)).second) managed.sources[key] = path;
        }
    }
    return managed;
}

}  // namespace bx::settings
