#include "unattended/command_line.h"

#include "app/placeholder.h"
#include "app/text_keys.h"

namespace bx::unattended {

namespace t = app::text;

namespace {

std::string text(const platform::StringTable& strings, const char* key) {
    return strings.localizedString(key, "");
}

bool isDefaultsName(const std::string& argument) {
    if (argument.size() < 2 || argument[0] != '-') return false;
    const char first = argument[1];
    if (!((first >= 'A' && first <= 'Z') || first == '_')) return false;
    for (std::size_t i = 2; i < argument.size(); ++i) {
        const char c = argument[i];
        const bool nameCharacter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                   (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!nameCharacter) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> withoutSystemLaunchArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.rfind("-psn_", 0) == 0) continue;
        if (isDefaultsName(argument)) {
            ++i;  // its value, as the system reads the pair
            continue;
        }
        kept.push_back(argument);
    }
    return kept;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments, app::Edition edition,
                               const platform::StringTable& strings, bool managedSettings) {
    const app::EditionSwitch behaviour = app::editionSwitch(edition);
    bool unattended = false;
    bool uninstall = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> config;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--unattended") {
            unattended = true;
        } else if (argument == "--uninstall" && behaviour.uninstallOption) {
            uninstall = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--config") {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                return {std::nullopt, app::filledText(text(strings, t::CliMissingValue), argument)};
            }
            config = arguments[++i];
        } else if (argument.rfind("--config=", 0) == 0) {
            config = argument.substr(9);
            if (config->empty()) {
                return {std::nullopt,
                        app::filledText(text(strings, t::CliMissingValue), "--config")};
            }
        } else {
            return {std::nullopt, app::filledText(text(strings, t::CliUnknownOption), argument)};
        }
    }
    if (help) return {Options{Mode::Help, std::nullopt}, ""};
    if (version) return {Options{Mode::Version, std::nullopt}, ""};
    if (uninstall) {
        if (unattended || config) return {std::nullopt, text(strings, t::CliUninstallAlone)};
        return {Options{Mode::Uninstall, std::nullopt}, ""};
    }
    if (config && !unattended) return {std::nullopt, text(strings, t::CliConfigWithoutUnattended)};
    if (unattended && !config && behaviour.unattendedNeedsConfig && !managedSettings) {
        return {std::nullopt, text(strings, t::CliConfigRequired)};
    }
    if (unattended) return {Options{Mode::Unattended, config}, ""};
    return {Options{}, ""};
}

std::string usage(app::Edition edition, const std::string& programName,
                  const platform::StringTable& strings) {
    std::string result = text(strings, app::editionSwitch(edition).usageKey);
    // Every "%@" is the program's name; the name itself is never searched for placeholders.
    for (auto at = result.find("%@"); at != std::string::npos;
         at = result.find("%@", at + programName.size())) {
        result.replace(at, 2, programName);
    }
    return result;
}

}  // namespace bx::unattended
