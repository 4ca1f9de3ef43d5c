#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bx::platform {

// The whole content of a regular file; nothing when it is missing, not a regular file (a folder,
// a device) or cannot be read. Never throws.
std::optional<std::string> readRegularFile(const std::filesystem::path& path);

// The whole content of a regular file in a user's folders (the user's installed preferences), read
// so that a user cannot lead a program that runs as root to a file of someone else's. A program
// that is not root reads it with its own rights, as readRegularFile does. Run as root it follows
// no symbolic link on the way but root's own (such as macOS's /var), and takes the file only when
// it belongs to the owner of the folder it is in (a hard link to root's file in a user's folder
// is not the user's). Nothing when any of that fails.
std::optional<std::string> readFileInOwnersFolder(const std::filesystem::path& path);

// What readFileInOwnersFolder found, telling a missing file from one it refused or could not
// read. Run as root, `missing` is said only when the walk down the path, following no link of a
// user's, found nothing there: a user's link does not tell the user what stands in root's folders.
struct FileInOwnersFolder {
    std::optional<std::string> bytes;
    bool missing = false;
};
FileInOwnersFolder lookInOwnersFolder(const std::filesystem::path& path);

// The whole content of an open descriptor from where it stands, so that a file checked through
// the descriptor is the file read; nothing when reading fails. The descriptor stays open.
std::optional<std::string> readOpenFile(int descriptor);

}  // namespace bx::platform
