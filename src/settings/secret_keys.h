#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "settings/setting_keys.h"

namespace bx::settings {

// The settings whose values are secrets: the print user ID (the server's "UserPincode", which
// logs a print user in), the DingTalk identity that stands for it, and the proxy's user name and
// password. Every log line, the support report and the check's output show a value of these only
// as masked; the Ansible role's list of secret keys is to be the same.
inline constexpr std::array<std::string_view, 4> kSecretKeys = {
    key::UID,
    key::DingUID,
    key::UserName,
    key::Password,
};

constexpr bool isSecretKey(std::string_view name) {
    return std::ranges::find(kSecretKeys, name) != kSecretKeys.end();
}

}  // namespace bx::settings
