/*
 * Turns a command line into one mode with its settings, or into the text of the first thing found
 * wrong, and builds the usage text. System launch arguments have to be stripped before parsing,
 * since the parser refuses an argument it does not know. Parsing first collects flags and values
 * in whatever order they come, then judges their combinations. Nothing here prints or exits; the
 * wording comes from the string tables by key.
 */
#include "unattended/command_line.h"

#include "app/placeholder.h"
#include "app/text_keys.h"

namespace bx::unattended {

namespace t = app::text;

namespace {

std::string text(const platform::StringTable& strings, const char* key) {
    return strings.localizedString(key, "");
}

// A capital or an underscore must follow the dash, so "-h" and "--check" fail at their second
// character while "-AppleLanguages" passes. The spelled-out ranges keep the answer independent of
// the locale.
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
        // This one carries no value, so it is dropped alone; its small "p" would fail the name
        // test below.
        if (argument.rfind("-psn_", 0) == 0) continue;
        if (isDefaultsName(argument)) {
            // The value goes whatever it looks like. With the name last, the index runs past the
            // end and the loop stops.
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
    bool check = false;
    bool json = false;
    bool testPage = false;
    std::optional<std::string> timeout;
    std::optional<std::string> config;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--unattended") {
            unattended = true;
        } else if (argument == "--uninstall" && behaviour.uninstallOption) {
            // In an edition without the uninstall option, "--uninstall" falls through to the
            // unknown-option error.
            uninstall = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--check") {
            check = true;
        } else if (argument == "--json") {
            json = true;
        } else if (argument == "--test-page") {
            testPage = true;
        } else if (argument == "--timeout" || argument.rfind("--timeout=", 0) == 0) {
            if (argument == "--timeout") {
                if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                    return {std::nullopt,
                            app::filledText(text(strings, t::CliMissingValue), argument)};
                }
                // Stepping the index keeps the value from being read as an option in the next
                // round. A repeated option overwrites the earlier value.
                timeout = arguments[++i];
            } else {
                // 10 is the length of "--timeout=". An empty value passes here and is refused
                // further down.
                timeout = argument.substr(10);
            }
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
    // Help and version come before the rules on combinations, so "--check --test-page --help"
    // still shows help; an unknown option or a missing value has already returned its error.
    if (help) return {Options{Mode::Help, std::nullopt}, ""};
    if (version) return {Options{Mode::Version, std::nullopt}, ""};
    // Flags are added, not occurrences: "--check --check" counts 1, while "--check --test-page"
    // counts 2 and is refused.
    if (int(unattended) + int(uninstall) + int(check) + int(testPage) > 1) {
        if (uninstall && unattended && !check && !testPage) {
            return {std::nullopt, text(strings, t::CliUninstallAlone)};
        }
        return {std::nullopt, text(strings, t::CliModesAlone)};
    }
    if (json && !check) return {std::nullopt, text(strings, t::CliJsonWithoutCheck)};
    if (timeout && !testPage) return {std::nullopt, text(strings, t::CliTimeoutWithoutTestPage)};
    if (check || testPage) {
        if (config) return {std::nullopt, text(strings, t::CliConfigWithoutUnattended)};
        Options options{check ? Mode::Check : Mode::TestPage, std::nullopt};
        options.json = json;
        if (timeout) {
            // Whole seconds, 1 to 3600: digits only, so "1e3", "-5" and " 60" are refused.
            const bool digits = !timeout->empty() && timeout->size() <= 4 &&
                                timeout->find_first_not_of("0123456789") == std::string::npos;
            // At most four digits reach stoi, so it cannot throw; "0060" gives 60. Anything else
            // becomes 0, which the range check refuses, as it does "9999".
            const int seconds = digits ? std::stoi(*timeout) : 0;
            if (seconds < 1 || seconds > 3600) {
                return {std::nullopt, text(strings, t::CliTimeoutInvalid)};
            }
            options.timeoutSeconds = seconds;
        }
        return {options, ""};
    }
    if (uninstall) {
        if (unattended || config) return {std::nullopt, text(strings, t::CliUninstallAlone)};
        return {Options{Mode::Uninstall, std::nullopt}, ""};
    }
    if (config && !unattended) return {std::nullopt, text(strings, t::CliConfigWithoutUnattended)};
    if (unattended && !config && behaviour.unattendedNeedsConfig && !managedSettings) {
        return {std::nullopt, text(strings, t::CliConfigRequired)};
    }
    if (unattended) return {Options{Mode::Unattended, config}, ""};
    // Reached when no mode was asked for, as with an empty list: the default options mean the
    // window.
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
