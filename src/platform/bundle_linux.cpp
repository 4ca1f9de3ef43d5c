// Linux: the kernel names the running executable in /proc/self/exe.
#include <system_error>

#include "platform/bundle.h"

namespace bx::platform {

Bundle Bundle::main() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Bundle(std::filesystem::current_path(error));
    return containing(executable);
}

}  // namespace bx::platform
