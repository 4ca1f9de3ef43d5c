#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bx::platform {

// The whole content of a regular file; nothing when it is missing, not a regular file (a folder,
// a device) or cannot be read. Never throws.
std::optional<std::string> readRegularFile(const std::filesystem::path& path);

// The whole content of an open descriptor from where it stands, so that a file checked through
// the descriptor is the file read; nothing when reading fails. The descriptor stays open.
std::optional<std::string> readOpenFile(int descriptor);

}  // namespace bx::platform
