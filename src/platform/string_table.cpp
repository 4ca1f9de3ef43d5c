#include "platform/string_table.h"

// Placeholder until the strings-file reader lands: answers the key for every lookup.

namespace bx::platform {

std::optional<std::map<std::string, std::string>> StringTable::parse(std::string_view) {
    return std::nullopt;
}

StringTable StringTable::load(const Bundle&, const std::vector<std::string>&, std::string_view) {
    return {};
}

std::string StringTable::localizedString(std::string_view key, std::string_view value) const {
    auto found = entries_.find(std::string(key));
    if (found != entries_.end()) return found->second;
    return std::string(value.empty() ? key : value);
}

std::vector<std::string> preferredLanguagesFromEnvironment() {
    return {"en"};
}

}  // namespace bx::platform
