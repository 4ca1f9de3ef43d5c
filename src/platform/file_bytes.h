#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bx::platform {

// The whole content of a regular file; nothing when it is missing, not a regular file (a folder,
// a device) or cannot be read. Never throws.
std::optional<std::string> readRegularFile(const std::filesystem::path& path);

}  // namespace bx::platform
