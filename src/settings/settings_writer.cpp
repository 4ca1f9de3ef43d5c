#include "settings/settings_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/log.h"
#include "platform/log_description.h"
#include "settings/setting_keys.h"

namespace bx::settings {

namespace {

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
    platform::OrderedStringDictionary formEntries, const std::optional<std::string>& distributedIP,
    const std::optional<std::string>& distributedIPPort, const SettingsLookup& lookup) {
    if (distributedIP && distributedIPPort) {
        formEntries.emplace_back(key::LastIP, paddedWithBlanks(*distributedIP, 15));
        formEntries.emplace_back(key::LastIPPort, paddedWithBlanks(*distributedIPPort, 5));
    } else {
        formEntries.emplace_back(key::LastIP, lookup.getLastIP());
        formEntries.emplace_back(key::LastIPPort, lookup.getLastIPPort());
    }
    // The spool's limits are no field of the form: set in a preset (or the initial
    // configuration), they reach the installed preferences, from where the install script
    // hands them to the backend.
    for (const char* limit : {key::SpoolMaxJobMB, key::SpoolMinFreeMB}) {
        std::string value = lookup.value(limit);
        if (!value.empty()) formEntries.emplace_back(limit, std::move(value));
    }
    return formEntries;
}

StoreOutcome saveDingUIDToConfigPlist(const platform::OrderedStringDictionary& formEntries,
                                      const std::optional<std::string>& distributedIP,
                                      const std::optional<std::string>& distributedIPPort,
                                      const SettingsLookup& lookup, const CopyIntoPlace& copy) {
    return storeSettings(
        lookup.getWritePreferenceDirectory(),
        withInstalledKeysCarriedOver(
            setupWindowSettings(formEntries, distributedIP, distributedIPPort, lookup), lookup),
        copy, kSetupWindowCopyLines);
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

}  // namespace bx::settings
