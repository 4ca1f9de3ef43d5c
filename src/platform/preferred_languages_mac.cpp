// macOS: programs started from the Finder have no LANG; the user's languages are the list in
// the system's language settings (or an -AppleLanguages argument), which CFLocale answers.
#include <CoreFoundation/CoreFoundation.h>

#include "platform/string_table.h"

namespace bx::platform {

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    if (CFArrayRef list = CFLocaleCopyPreferredLanguages()) {
        for (CFIndex i = 0, count = CFArrayGetCount(list); i < count; ++i) {
            auto name = static_cast<CFStringRef>(CFArrayGetValueAtIndex(list, i));
            char buffer[128];
            if (name && CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingUTF8)) {
                languages.emplace_back(buffer);
            }
        }
        CFRelease(list);
    }
    if (languages.empty()) return preferredLanguagesFromEnvironment();
    return languages;
}

}  // namespace bx::platform
