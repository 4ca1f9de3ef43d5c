#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bx::test {

// Runs `run` and answers the names of the files made in `folders` meanwhile, also those removed
// again before it ended; nothing when this system cannot watch folders so (files_made_<os>.cpp).
std::optional<std::vector<std::string>> filesMadeWhile(
    const std::vector<std::filesystem::path>& folders, const std::function<void()>& run);

}  // namespace bx::test
