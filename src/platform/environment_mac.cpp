#include <unistd.h>

#include "platform/environment.h"

namespace bx::platform {

// The user's own temporary folder (under /var/folders, the user's alone), where only this user
// can create entries; /tmp when the system names none.
std::string temporaryWriteDirectory() {
    char buffer[1024];
    const size_t length = confstr(_CS_DARWIN_USER_TEMP_DIR, buffer, sizeof buffer);
    if (length == 0 || length > sizeof buffer) return "/tmp/";
    std::string folder(buffer);
    if (folder.empty() || folder.front() != '/') return "/tmp/";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace bx::platform
