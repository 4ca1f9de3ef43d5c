/*
 * Reads whole files after checking through the open descriptor what they are. For root,
 * lookInOwnersFolder walks the path one folder at a time, each opened relative to the one before,
 * so that a link on the way is noticed. Other users go through readRegularFile, and both paths end
 * in readOpenFile.
 */
#include "platform/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace bx::platform {

// O_NONBLOCK keeps the open from waiting on a FIFO with no writer; fstat then rejects everything
// but a regular file.
std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
    // POSIX calls rather than a stream: reading a folder through std::ifstream throws.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    auto bytes = readOpenFile(fd);
    close(fd);
    return bytes;
}

namespace {

// Closes a descriptor when it goes away.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // The old descriptor is closed only here, after the caller has used it to open the next one.
    void reset(int value) {
        if (fd >= 0) close(fd);
        fd = value;
    }
};

// Opens `name` inside the folder `folder`: a symbolic link only when root made it.
int openBelow(int folder, const std::string& name, int flags) {
    struct stat entry {};
    if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISLNK(entry.st_mode)) {
        if (entry.st_uid != 0) {
            // Set by hand so that a refused link is not taken for a missing file by callers that
            // test for ENOENT.
            errno = ELOOP;
            return -1;
        }
        return openat(folder, name.c_str(), flags);
    }
    // O_NOFOLLOW makes the open fail if the entry has become a link since the check above.
    return openat(folder, name.c_str(), flags | O_NOFOLLOW);
}

}  // namespace

FileInOwnersFolder lookInOwnersFolder(const std::filesystem::path& path) {
    if (geteuid() != 0) {
        FileInOwnersFolder found{readRegularFile(path)};
        struct stat info {};
        // errno is looked at only once stat has failed, so a file that exists but cannot be read
        // is not called missing.
        found.missing = !found.bytes && stat(path.c_str(), &info) != 0 && errno == ENOENT;
        return found;
    }
    const std::filesystem::path normal = path.lexically_normal();
    // An empty result has no bytes and `missing` false, which means refused rather than absent.
    if (!normal.is_absolute() || !normal.has_filename()) return {};
    Descriptor folder(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return {};
    const std::filesystem::path inside = normal.relative_path();
    std::vector<std::string> names;
    for (const auto& part : inside) names.push_back(part.string());
    // Stops before the last name: for /home/u/settings it opens home, then u, and leaves settings
    // to be opened as the file.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (names[i] == "..") return {};
        const int next = openBelow(folder.fd, names[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Saved first, because the close inside reset may change errno.
        const int error = errno;
        folder.reset(next);
        if (folder.fd < 0) return {std::nullopt, error == ENOENT};
    }
    Descriptor file(
        openBelow(folder.fd, names.back(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0) return {std::nullopt, errno == ENOENT};
    struct stat fileInfo {};
    struct stat folderInfo {};
    // Both owners come from the open descriptors, so they describe the very file and folder in
    // use.
    if (fstat(file.fd, &fileInfo) != 0 || fstat(folder.fd, &folderInfo) != 0 ||
        !S_ISREG(fileInfo.st_mode) || fileInfo.st_uid != folderInfo.st_uid) {
        return {};
    }
    return {readOpenFile(file.fd)};
}

std::optional<std::string> readFileInOwnersFolder(const std::filesystem::path& path) {
    return lookInOwnersFolder(path).bytes;
}

std::optional<std::string> readOpenFile(int descriptor) {
    std::string bytes;
    struct stat info {};
    // The size only saves reallocations; the loop reads until the end even if the file has grown
    // or shrunk.
    if (fstat(descriptor, &info) == 0 && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[16384];
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before it got any data, so it is tried again.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace bx::platform
