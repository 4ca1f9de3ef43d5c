#pragma once

#include <string>

#include "platform/bundle.h"

namespace bx::net {

// Values fixed when the program is built, read from the bundle resource BuildConfig.plist. They
// are configuration, so none of them appears in the source.
struct BuildConfig {
    std::string serverAccessKey;  // sent to api/getServerIP and vorundUserLogin
    std::string signInAccessKey;  // sent to getUidByCode
    std::string dingTalkHost;     // the DingTalk open-API host of the QR sign-in
};

// A missing or unreadable resource, or a missing entry, reads as empty strings.
BuildConfig readBuildConfig(const platform::Bundle& bundle);

}  // namespace bx::net
