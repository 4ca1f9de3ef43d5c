#include "settings/settings_writer.h"

#include "platform/log.h"
#include "platform/log_description.h"
#include "settings/setting_keys.h"

namespace bx::settings {

namespace {

std::string flag(bool on) {
    return on ? "1" : "0";
}

std::string paddedWithBlanks(std::string value, std::size_t width) {
    if (value.size() < width) value.append(width - value.size(), ' ');
    return value;
}

}  // namespace

StoreResult storeSettings(const std::string& writeDirectory,
                          const platform::OrderedStringDictionary& settings, bool copy,
                          install::QVPrinterInstaller& printerInstaller,
                          const CopyLogLines& lines) {
    platform::logf("prePath = {}", writeDirectory);
    const std::string path = writeDirectory + kPreferencesFileName;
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
        return StoreResult::WriteFailed;
    }
    if (!copy) return StoreResult::Written;
    if (printerInstaller.runShellCopyPlist()) {
        platform::log(lines.succeeded);
        return StoreResult::Copied;
    }
    platform::log(lines.failed);
    return StoreResult::CopyFailed;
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

StoreResult saveDingUIDToConfigPlist(const SetupFormValues& form,
                                     const std::optional<std::string>& distributedIP,
                                     const std::optional<std::string>& distributedIPPort,
                                     const SettingsLookup& lookup,
                                     install::QVPrinterInstaller& printerInstaller, bool copy) {
    return storeSettings(lookup.getWritePreferenceDirectory(),
                         setupWindowSettings(form, distributedIP, distributedIPPort, lookup), copy,
                         printerInstaller, kSetupWindowCopyLines);
}

platform::OrderedStringDictionary preferencesWindowSettings(const PreferencesFormValues& form,
                                                            const SettingsLookup& installedFirst) {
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
        {key::DingUID, installedFirst.getDingUID()},
    };
}

StoreResult savePreferencesSettings(const PreferencesFormValues& form,
                                    const SettingsLookup& installedFirst,
                                    install::QVPrinterInstaller& printerInstaller) {
    return storeSettings(installedFirst.getWritePreferenceDirectory(),
                         preferencesWindowSettings(form, installedFirst), true, printerInstaller,
                         kPreferencesWindowCopyLines);
}

}  // namespace bx::settings
