/*
 * Looks up a property list in the program's bundle and copies three of its entries into a
 * BuildConfig.
 */
#include "net/build_config.h"

#include "platform/property_list.h"

namespace bx::net {

BuildConfig readBuildConfig(const platform::Bundle& bundle) {
    BuildConfig config;
    auto path = bundle.pathForResource("BuildConfig", "plist");
    if (!path) return config;
    auto dictionary = platform::readStringDictionary(*path);
    if (!dictionary) return config;
    // Looks a key up without adding it; a caller can't tell a missing entry from an empty one.
    auto value = [&](const char* key) {
        auto found = dictionary->find(key);
        return found == dictionary->end() ? std::string() : found->second;
    };
    config.serverAccessKey = value("ServerAccessKey");
    config.signInAccessKey = value("SignInAccessKey");
    config.dingTalkHost = value("DingTalkHost");
    return config;
}

}  // namespace bx::net
