#include "files_made.h"

namespace bx::test {

// A Mac has no inotify; FSEvents reports too late and too coarsely for one run.
std::optional<std::vector<std::string>> filesMadeWhile(const std::vector<std::filesystem::path>&,
                                                       const std::function<void()>& run) {
    run();
    return std::nullopt;
}

}  // namespace bx::test
