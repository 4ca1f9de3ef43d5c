#include "settings/settings_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/log.h"
#include "platform/log_description.h"
#include "settings/setting_keys.h"

namespace bx::settings {

namespace {

std::string flag(bool on) {
    return on ? "1" : "0";
}

void removeOwnRegularFile(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
        unlink(path.c_str());
    }
}

std::string paddedWithBlanks(std::string value, std::size_t width) {
    if (value.size() < width) value.append(width - value.size(), ' ');
    return value;
}

}  // namespace

StoreOutcome storeSettings(const std::string& writeDirectory,
                           const platform::OrderedStringDictionary& settings,
                           const CopyIntoPlace& copy, const CopyLogLines& lines) {
    platform::logf("prePath = {}", writeDirectory);
    const std::string path = writeDirectory + kPreferencesFileName;
    StoreOutcome outcome;
    outcome.path = path;
    // The copy runs as root from a directory every user can write to: it must take only the
    // file written here, so a failed write stops it.
    platform::WriteResult written = platform::writeXmlPropertyListAtomically(path, settings);

    platform::OrderedStringDictionary logged;
    for (const auto& [name, value] : settings) {
        // The print user ID is the server's "UserPincode": the log shows only that there is one.
        if (name == key::UID) {
            logged.emplace_back(name, platform::maskedForLog(value));
        } else if (name != key::Password) {
            logged.emplace_back(name, value);
        }
    }
    platform::logf("dicSetting = {}", platform::describeForLog(logged));

    if (!written.ok) {
        platform::logf("Failed to write {}: {}", path, written.error);
        if (copy) platform::log(lines.failed);
        outcome.result = StoreResult::WriteFailed;
        outcome.inTheWay = written.inTheWay;
        outcome.writeError = written.error;
        return outcome;
    }
    if (!copy) {
        outcome.result = StoreResult::Written;
        return outcome;
    }
    platform::ScriptOutcome copied = copy();
    if (copied.succeeded()) {
        platform::log(lines.succeeded);
        outcome.result = StoreResult::Copied;
        return outcome;
    }
    platform::log(lines.failed);
    // Nothing will take the file now, and it holds the proxy password in a folder every user
    // can read: remove it while it is still the file written here.
    removeWrittenPreferences(writeDirectory);
    outcome.result = StoreResult::CopyFailed;
    outcome.copyError = copied.error.value_or(platform::ScriptError{0, ""});
    return outcome;
}

void removeWrittenPreferences(const std::string& writeDirectory) {
    removeOwnRegularFile(writeDirectory + kPreferencesFileName);
}

platform::OrderedStringDictionary withInstalledKeysCarriedOver(
    platform::OrderedStringDictionary own, const SettingsLookup& lookup) {
    const auto installed = platform::readStringDictionary(lookup.installedPreferencesPath());
    if (!installed) return own;
    std::set<std::string> written;
    for (const auto& entry : own) written.insert(entry.first);
    for (const auto& [key, value] : *installed) {
        if (!written.count(key)) own.emplace_back(key, value);
    }
    return own;
}

platform::OrderedStringDictionary setupWindowSettings(
    const SetupFormValues& form, const std::optional<std::string>& distributedIP,
    const std::optional<std::string>& distributedIPPort, const SettingsLookup& lookup) {
    std::string lastIP;
    std::string lastIPPort;
    if (distributedIP && distributedIPPort) {
        lastIP = paddedWithBlanks(*distributedIP, 15);
        lastIPPort = paddedWithBlanks(*distributedIPPort, 5);
    } else {
        lastIP = lookup.getLastIP();
        lastIPPort = lookup.getLastIPPort();
    }
    return {
        {key::PrinterDescription, form.printerDescription},
        {key::ServerName, form.serverName},
        {key::UseHttps, flag(form.useHttps)},
        {key::ServerPort, form.serverPort},
        {key::UseProxy, flag(form.useProxy)},
        {key::ProxyIP1, form.proxyIP1},
        {key::ProxyIP2, form.proxyIP2},
        {key::ProxyIP3, form.proxyIP3},
        {key::ProxyIP4, form.proxyIP4},
        {key::ProxyPort, form.proxyPort},
        {key::UserName, form.userName},
        {key::Password, form.password},
        {key::UID, form.printUserID},
        {key::LastIP, lastIP},
        {key::LastIPPort, lastIPPort},
    };
}

StoreOutcome saveDingUIDToConfigPlist(const SetupFormValues& form,
                                      const std::optional<std::string>& distributedIP,
                                      const std::optional<std::string>& distributedIPPort,
                                      const SettingsLookup& lookup, const CopyIntoPlace& copy) {
    return storeSettings(
        lookup.getWritePreferenceDirectory(),
        withInstalledKeysCarriedOver(
            setupWindowSettings(form, distributedIP, distributedIPPort, lookup), lookup),
        copy, kSetupWindowCopyLines);
}

platform::OrderedStringDictionary preferencesFormEntries(const PreferencesFormValues& form) {
    return {
        {key::CorpName, form.corpName},
        {key::ServerIP1, form.serverIP1},
        {key::ServerIP2, form.serverIP2},
        {key::ServerIP3, form.serverIP3},
        {key::ServerIP4, form.serverIP4},
        {key::ServerPort, form.serverPort},
        {key::UseHttps, flag(form.useHttps)},
        {key::UseProxy, flag(form.useProxy)},
        {key::ProxyIP1, form.proxyIP1},
        {key::ProxyIP2, form.proxyIP2},
        {key::ProxyIP3, form.proxyIP3},
        {key::ProxyIP4, form.proxyIP4},
        {key::ProxyPort, form.proxyPort},
        {key::UserName, form.userName},
        {key::Password, form.password},
        {key::UseLocalServer, flag(form.useLocalServer)},
        {key::UseHttpsForLocalServer, flag(form.useHttpsForLocalServer)},
        {key::LocalServerIP1, form.localServerIP1},
        {key::LocalServerIP2, form.localServerIP2},
        {key::LocalServerIP3, form.localServerIP3},
        {key::LocalServerIP4, form.localServerIP4},
        {key::LocalServerPort, form.localServerPort},
    };
}

platform::OrderedStringDictionary preferencesWindowSettings(
    const platform::OrderedStringDictionary& formEntries, const SettingsLookup& installedFirst) {
    platform::OrderedStringDictionary settings = formEntries;
    settings.emplace_back(key::DingUID, installedFirst.getDingUID());
    return settings;
}

platform::OrderedStringDictionary preferencesWindowSettings(const PreferencesFormValues& form,
                                                            const SettingsLookup& installedFirst) {
    return preferencesWindowSettings(preferencesFormEntries(form), installedFirst);
}

StoreOutcome savePreferencesSettings(const platform::OrderedStringDictionary& formEntries,
                                     const SettingsLookup& installedFirst,
                                     const CopyIntoPlace& copy) {
    return storeSettings(
        installedFirst.getWritePreferenceDirectory(),
        withInstalledKeysCarriedOver(preferencesWindowSettings(formEntries, installedFirst),
                                     installedFirst),
        copy, kPreferencesWindowCopyLines);
}

StoreOutcome savePreferencesSettings(const platform::OrderedStringDictionary& formEntries,
                                     const std::string& dingUID,
                                     const SettingsLookup& installedFirst,
                                     const CopyIntoPlace& copy) {
    platform::OrderedStringDictionary settings = formEntries;
    settings.emplace_back(key::DingUID, dingUID);
    return storeSettings(installedFirst.getWritePreferenceDirectory(),
                         withInstalledKeysCarriedOver(settings, installedFirst), copy,
                         kPreferencesWindowCopyLines);
}

StoreOutcome savePreferencesSettings(const PreferencesFormValues& form,
                                     const SettingsLookup& installedFirst,
                                     const CopyIntoPlace& copy) {
    return savePreferencesSettings(preferencesFormEntries(form), installedFirst, copy);
}

}  // namespace bx::settings
