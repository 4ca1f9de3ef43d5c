/*
 * Resolves a setting key, or the four octet keys of an address, to text. A single key goes through
 * value: a managed file that holds it wins, then the lookup's mode sets the order of the installed
 * preferences, the initial configuration and the built-in defaults. An address goes through
 * joined, which ranks the same sources but picks between whole sets of four octets and hands the
 * chosen set to octetAddress. The environment and the mode are the object's only state and the
 * lookups are const, so they need no order of calls.
 */
#include "settings/settings_lookup.h"

#include "platform/property_list.h"
#include "settings/octet_address.h"
#include "settings/setting_keys.h"

namespace bx::settings {

namespace {
// The order within each set is the order of the octets in the address, as joined and joinedInitial
// read by index.
constexpr std::array<const char*, 4> kServerQuad = {key::ServerIP1, key::ServerIP2, key::ServerIP3,
                                                    key::ServerIP4};
constexpr std::array<const char*, 4> kProxyQuad = {key::ProxyIP1, key::ProxyIP2, key::ProxyIP3,
                                                   key::ProxyIP4};
constexpr std::array<const char*, 4> kLocalQuad = {key::LocalServerIP1, key::LocalServerIP2,
                                                   key::LocalServerIP3, key::LocalServerIP4};
}  // namespace

// The parameter does not hide the namespace of the same name: before "::" the compiler looks up
// only namespaces, types and templates. The comparisons go by content, as one side is a
// string_view.
std::string defaultInitialValue(std::string_view key) {
    if (key == key::ProxyPort) return "8080";
    if (key == key::ServerPort || key == key::LocalServerPort) return "80";
    if (key == key::UseHttps) return "1";
    static constexpr std::string_view zeroKeys[] = {key::UseHttpsForLocalServer,
                                                    key::UseProxy,
                                                    key::UseLocalServer,
                                                    key::ServerIP1,
                                                    key::ServerIP2,
                                                    key::ServerIP3,
                                                    key::ServerIP4,
                                                    key::ProxyIP1,
                                                    key::ProxyIP2,
                                                    key::ProxyIP3,
                                                    key::ProxyIP4,
                                                    key::LocalServerIP1,
                                                    key::LocalServerIP2,
                                                    key::LocalServerIP3,
                                                    key::LocalServerIP4};
    for (auto zeroKey : zeroKeys) {
        if (key == zeroKey) return "0";
    }
    // Keys without a default, such as the names, the print user ID or the last address, answer
    // with empty text.
    return "";
}

// The trailing slash is part of the result, because installedPreferencesPath appends the file name
// directly.
std::string SettingsLookup::getReadPreferenceDirectory() const {
    return environment_.homeDirectory + "/Library/Preferences/";
}

std::string SettingsLookup::getWritePreferenceDirectory() const {
    return environment_.writeDirectory;
}

std::string SettingsLookup::installedPreferencesPath() const {
    return getReadPreferenceDirectory() + kPreferencesFileName;
}

// An unreadable file and a missing key both give nothing, so callers fall through to the next
// source alike. A key stored with an empty value is still found, and that empty text ends the
// search.
std::optional<std::string> SettingsLookup::getConfigValue(std::string_view key) const {
    auto dictionary = platform::readUsersStringDictionary(installedPreferencesPath());
    if (!dictionary) return std::nullopt;
    auto found = dictionary->find(std::string(key));
    if (found == dictionary->end()) return std::nullopt;
    return found->second;
}

// The first source the environment names decides alone: settings held in memory, then a file path,
// then the bundle's resource. If the named file cannot be read, the bundle is not tried in its
// place.
std::optional<platform::StringDictionary> SettingsLookup::initialConfiguration() const {
    if (environment_.initialSettings) return *environment_.initialSettings;
    if (environment_.initialConfiguration) {
        return platform::readStringDictionary(*environment_.initialConfiguration);
    }
    auto path = environment_.bundle.pathForResource("InitConfig", "plist");
    if (!path) return std::nullopt;
    return platform::readStringDictionary(*path);
}

// Tells a key that is absent from one that is set, which getInitConfigValue cannot, since it fills
// in defaults. PresetFirst needs this to let the installed preferences answer for the keys a
// preset leaves out.
std::optional<std::string> SettingsLookup::initialEntry(std::string_view key) const {
    auto dictionary = initialConfiguration();
    if (!dictionary) return std::nullopt;
    auto found = dictionary->find(std::string(key));
    if (found == dictionary->end()) return std::nullopt;
    return found->second;
}

std::string SettingsLookup::getInitConfigValue(std::string_view key) const {
    // A missing or unreadable configuration answers "" for every key; one that lacks the key,
    // the key's default.
    auto dictionary = initialConfiguration();
    if (!dictionary) return "";
    auto found = dictionary->find(std::string(key));
    if (found != dictionary->end()) return found->second;
    return defaultInitialValue(key);
}

ManagedSettings SettingsLookup::managedSettings() const {
    return readManagedSettings(environment_);
}

// Stops at the first managed file that holds the key, which gives the same winner as the merge in
// readManagedSettings. The value can be moved out because the dictionary is local to this pass of
// the loop.
std::optional<std::string> SettingsLookup::managedValue(std::string_view key) const {
    for (const std::string& path : managedPreferencesPaths(environment_)) {
        auto settings = readManagedPreferences(path, environment_);
        if (!settings) continue;
        auto found = settings->find(std::string(key));
        if (found != settings->end()) return std::move(found->second);
    }
    return std::nullopt;
}

std::string SettingsLookup::value(std::string_view key) const {
    if (auto managed = managedValue(key)) return *managed;
    if (mode_ == LookupMode::PresetFirst) {
        if (auto preset = initialEntry(key)) return *preset;
        if (auto installed = getConfigValue(key)) return *installed;
        // The default applies here even when no initial configuration could be read: with neither
        // file present, ServerPort is "80" in this mode but "" in the other two, which end in
        // getInitConfigValue.
        return defaultInitialValue(key);
    }
    if (mode_ == LookupMode::InstalledFirst) {
        if (auto installed = getConfigValue(key)) return *installed;
    }
    return getInitConfigValue(key);
}

std::string SettingsLookup::joinedInitial(const Quadruple& keys) const {
    return octetAddress({getInitConfigValue(keys[0]), getInitConfigValue(keys[1]),
                         getInitConfigValue(keys[2]), getInitConfigValue(keys[3])});
}

std::string SettingsLookup::joined(const Quadruple& keys) const {
    // The four parts never mix two sources: the first source that has all four answers, a
    // managed file before any other.
    for (const std::string& path : managedPreferencesPaths(environment_)) {
        const auto managed = readManagedPreferences(path, environment_);
        if (!managed) continue;
        Octets parts;
        std::size_t found = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto part = managed->find(keys[i]);
            if (part == managed->end()) break;
            parts[i] = part->second;
            ++found;
        }
        // The count reaches four only when no key was missing. A file with fewer is passed over
        // for the address, though value still answers from it for the single octets it holds.
        if (found == keys.size()) return octetAddress(parts);
    }
    if (mode_ == LookupMode::InitialOnly) return joinedInitial(keys);
    // Asks one source for all four octets and gives nothing at the first gap, so a partly filled
    // source never contributes to the address.
    auto whole = [&keys](auto read) -> std::optional<std::string> {
        Octets parts;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto part = read(keys[i]);
            if (!part) return std::nullopt;
            parts[i] = std::move(*part);
        }
        return octetAddress(parts);
    };
    if (mode_ == LookupMode::PresetFirst) {
        if (auto preset = whole([this](const char* key) { return initialEntry(key); })) {
            return *preset;
        }
    }
    if (auto installed = whole([this](const char* key) { return getConfigValue(key); })) {
        return *installed;
    }
    return joinedInitial(keys);
}

std::string SettingsLookup::getPortName() const {
    return value(key::PrinterDescription);
}
std::string SettingsLookup::getServerName() const {
    return value(key::ServerName);
}
std::string SettingsLookup::getPrintUID() const {
    return value(key::UID);
}
std::string SettingsLookup::getLastIP() const {
    return value(key::LastIP);
}
std::string SettingsLookup::getLastIPPort() const {
    return value(key::LastIPPort);
}
std::string SettingsLookup::getCorpName() const {
    return value(key::CorpName);
}
// The single octets come back as stored, so "010" keeps its zero here, while the composite getters
// write it as "10".
std::string SettingsLookup::getServerIPAddress1() const {
    return value(key::ServerIP1);
}
std::string SettingsLookup::getServerIPAddress2() const {
    return value(key::ServerIP2);
}
std::string SettingsLookup::getServerIPAddress3() const {
    return value(key::ServerIP3);
}
std::string SettingsLookup::getServerIPAddress4() const {
    return value(key::ServerIP4);
}
std::string SettingsLookup::getServerPort() const {
    return value(key::ServerPort);
}
std::string SettingsLookup::getUseHttps() const {
    return value(key::UseHttps);
}
std::string SettingsLookup::getUseProxy() const {
    return value(key::UseProxy);
}
std::string SettingsLookup::getProxyIPAddress1() const {
    return value(key::ProxyIP1);
}
std::string SettingsLookup::getProxyIPAddress2() const {
    return value(key::ProxyIP2);
}
std::string SettingsLookup::getProxyIPAddress3() const {
    return value(key::ProxyIP3);
}
std::string SettingsLookup::getProxyIPAddress4() const {
    return value(key::ProxyIP4);
}
std::string SettingsLookup::getProxyPort() const {
    return value(key::ProxyPort);
}
std::string SettingsLookup::getUserName() const {
    return value(key::UserName);
}
std::string SettingsLookup::getPassword() const {
    return value(key::Password);
}
std::string SettingsLookup::getUseLocalServer() const {
    return value(key::UseLocalServer);
}
std::string SettingsLookup::getUseHttpsForLocalServer() const {
    return value(key::UseHttpsForLocalServer);
}
std::string SettingsLookup::getLocalServerIPAddress1() const {
    return value(key::LocalServerIP1);
}
std::string SettingsLookup::getLocalServerIPAddress2() const {
    return value(key::LocalServerIP2);
}
std::string SettingsLookup::getLocalServerIPAddress3() const {
    return value(key::LocalServerIP3);
}
std::string SettingsLookup::getLocalServerIPAddress4() const {
    return value(key::LocalServerIP4);
}
std::string SettingsLookup::getLocalServerPort() const {
    return value(key::LocalServerPort);
}
std::string SettingsLookup::getDingUID() const {
    return value(key::DingUID);
}

std::string SettingsLookup::getServerIPAddress() const {
    return joined(kServerQuad);
}
// The getInit variants skip both the managed files and the mode, and answer from the initial
// configuration and its defaults alone.
std::string SettingsLookup::getInitServerIPAddress() const {
    return joinedInitial(kServerQuad);
}
std::string SettingsLookup::getProxyIPAddress() const {
    return joined(kProxyQuad);
}
std::string SettingsLookup::getInitProxyIPAddress() const {
    return joinedInitial(kProxyQuad);
}
std::string SettingsLookup::getLocalServerIPAddress() const {
    return joined(kLocalQuad);
}
std::string SettingsLookup::getInitLocalServerIPAddress() const {
    return joinedInitial(kLocalQuad);
}

// An empty answer, as when no source can be read, also selects "https".
std::string SettingsLookup::getHttpString() const {
    return getUseHttps() == "0" ? "http" : "https";
}

}  // namespace bx::settings
