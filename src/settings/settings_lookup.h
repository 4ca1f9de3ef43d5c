#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/property_list.h"
#include "settings/managed_settings.h"

namespace bx::settings {

enum class LookupMode {
    InstalledFirst,  // the installed preferences answer, the initial configuration fills gaps
    InitialOnly,     // the initial configuration alone answers
    // The initial configuration answers for the keys it holds, then the installed preferences,
    // then the defaults: a preset that edits what is installed (the settings edition's
    // unattended save).
    PresetFirst,
};

// Reads the settings. Nothing is cached: every call reads its file afresh, so a save is seen at
// once. No lookup fails loudly. In every mode the managed preferences answer first, the user
// level before the computer level (settings/managed_settings.h): a key they hold is forced.
class SettingsLookup {
  public:
    SettingsLookup(platform::Environment environment, LookupMode mode)
        : environment_(std::move(environment)), mode_(mode) {}

    LookupMode mode() const { return mode_; }

    // Basic operations.
    std::optional<std::string> getConfigValue(std::string_view key) const;
    std::string getInitConfigValue(std::string_view key) const;
    std::string getReadPreferenceDirectory() const;   // <home>/Library/Preferences/
    std::string getWritePreferenceDirectory() const;  // "/tmp/"
    std::string installedPreferencesPath() const;     // read directory + file name

    // The value of a key through this lookup's mode.
    std::string value(std::string_view key) const;

    // The settings the organisation forces, and the forced value of one key.
    ManagedSettings managedSettings() const;
    std::optional<std::string> managedValue(std::string_view key) const;

    // Single-key getters.
    std::string getPortName() const;
    std::string getServerName() const;
    std::string getPrintUID() const;
    std::string getLastIP() const;
    std::string getLastIPPort() const;
    std::string getCorpName() const;
    std::string getServerIPAddress1() const;
    std::string getServerIPAddress2() const;
    std::string getServerIPAddress3() const;
    std::string getServerIPAddress4() const;
    std::string getServerPort() const;
    std::string getUseHttps() const;
    std::string getUseProxy() const;
    std::string getProxyIPAddress1() const;
    std::string getProxyIPAddress2() const;
    std::string getProxyIPAddress3() const;
    std::string getProxyIPAddress4() const;
    std::string getProxyPort() const;
    std::string getUserName() const;
    std::string getPassword() const;
    std::string getUseLocalServer() const;
    std::string getUseHttpsForLocalServer() const;
    std::string getLocalServerIPAddress1() const;
    std::string getLocalServerIPAddress2() const;
    std::string getLocalServerIPAddress3() const;
    std::string getLocalServerIPAddress4() const;
    std::string getLocalServerPort() const;
    std::string getDingUID() const;

    // Composite getters: the address an octet quadruple names (octetAddress).
    std::string getServerIPAddress() const;
    std::string getInitServerIPAddress() const;
    std::string getProxyIPAddress() const;
    std::string getInitProxyIPAddress() const;
    std::string getLocalServerIPAddress() const;
    std::string getInitLocalServerIPAddress() const;

    // "http" only when UseHttps is exactly "0", "https" otherwise.
    std::string getHttpString() const;

  private:
    using Quadruple = std::array<const char*, 4>;
    std::string joinedInitial(const Quadruple& keys) const;
    // The initial configuration's own entry for a key, without the defaults.
    std::optional<std::string> initialEntry(std::string_view key) const;
    // The preset when the environment names one, else the bundle's InitConfig.plist.
    std::optional<platform::StringDictionary> initialConfiguration() const;
    std::string joined(const Quadruple& keys) const;

    platform::Environment environment_;
    LookupMode mode_;
};

// The answer of the initial configuration for a key it lacks.
std::string defaultInitialValue(std::string_view key);

}  // namespace bx::settings
