// The programs' list of secret settings and the Ansible role's, which refuses them in the managed
// file that every user may read: one list, written twice, kept equal here.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "settings/secret_keys.h"

namespace bx::settings {
namespace {

// The role's `bexomer_secret_setting_keys: [A, B, ...]` line.
std::set<std::string> rolesSecretKeys(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    const std::string name = "bexomer_secret_setting_keys:";
    while (std::getline(file, line)) {
        if (line.rfind(name, 0) != 0) continue;
        const auto open = line.find('[');
        const auto close = line.find(']');
        if (open == std::string::npos || close == std::string::npos) return {};
        std::set<std::string> keys;
        std::istringstream items(line.substr(open + 1, close - open - 1));
        for (std::string item; std::getline(items, item, ',');) {
            const auto first = item.find_first_not_of(" \"'");
            const auto last = item.find_last_not_of(" \"'");
            if (first != std::string::npos) keys.insert(item.substr(first, last - first + 1));
        }
        return keys;
    }
    return {};
}

TEST(SecretKeysTest, TheAnsibleRoleRefusesExactlyTheProgramsSecrets) {
    const auto role = rolesSecretKeys(std::string(BEXOMER_SOURCE_DIR) +
                                      "/packaging/ansible/roles/bexomer/vars/main.yml");
    const std::set<std::string> programs(kSecretKeys.begin(), kSecretKeys.end());
    EXPECT_FALSE(role.empty()) << "no bexomer_secret_setting_keys list in the role";
    EXPECT_EQ(role, programs);
}

}  // namespace
}  // namespace bx::settings
