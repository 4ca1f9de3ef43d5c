// Linux: the locale environment says which languages the user reads.
#include "platform/string_table.h"

namespace bx::platform {

std::vector<std::string> preferredLanguages() {
    return preferredLanguagesFromEnvironment();
}

}  // namespace bx::platform
