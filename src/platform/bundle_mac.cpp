// macOS: dyld names the running executable; the path may go through links (a bundle opened from
// an alias or a linked folder), which are resolved as /proc/self/exe is on Linux.
#include <limits.h>
#include <mach-o/dyld.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/bundle.h"

namespace bx::platform {

Bundle Bundle::main() {
    std::error_code error;
    uint32_t size = PATH_MAX;
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        // Too small: size now holds what the path needs.
        buffer.assign(size, '\0');
        if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
            return Bundle(std::filesystem::current_path(error));
        }
    }
    auto executable = std::filesystem::canonical(buffer.c_str(), error);
    if (error) return Bundle(std::filesystem::current_path(error));
    return containing(executable);
}

}  // namespace bx::platform
