#include "platform/environment.h"

namespace bx::platform {

// Every user may create entries in /tmp; the saves' folders are made there with mkdtemp, private
// to their user, so no other user can take or block the name.
std::string temporaryWriteDirectory() {
    return "/tmp/";
}

}  // namespace bx::platform
