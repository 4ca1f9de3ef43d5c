#include "settings/settings_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/log.h"
#include "platform/log_description.h"
#include "settings/secret_keys.h"
#include "settings/setting_keys.h"

namespace bx::settings {

namespace {

void removeOwnRegularFile(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
        unlink(path.c_str());
    }
}

void removeOwnEmptyFolder(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
        rmdir(path.c_str());
    }
}

// A new folder for one save, mode 0700, with a trailing slash; nothing when none can be made.
std::optional<std::string> freshSaveFolder(const std::string& writeDirectory) {
    std::string folder = writeDirectory;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += "bexomer.XXXXXX";
    if (!mkdtemp(folder.data())) return std::nullopt;
    return folder + "/";
}

std::string paddedWithBlanks(std::string value, std::size_t width) {
    if (value.size() < width) value.append(width - value.size(), ' ');
    return value;
}

}  // namespace

StoreOutcome storeSettings(const std::string& writeDirectory,
                           const platform::OrderedStringDictionary& settings,
                           const CopyIntoPlace& copy, const CopyLogLines& lines) {
    StoreOutcome outcome;
    const std::optional<std::string> folder = freshSaveFolder(writeDirectory);
    const int folderError = errno;
    platform::logf("prePath = {}", folder.value_or(writeDirectory));
    const std::string path = folder.value_or(writeDirectory) + kPreferencesFileName;
    outcome.path = path;
    // The copy runs as root: it must take only the file written here, so a failed write stops it.
    platform::WriteResult written =
        folder
            ? platform::writeXmlPropertyListAtomically(path, settings)
            : platform::WriteResult{false, std::string("cannot create a folder in ") +
                                               writeDirectory + ": " + std::strerror(folderError)};

    // A secret shows only whether it is set: the system log is read by more people than the file.
    platform::OrderedStringDictionary logged;
    for (const auto& [name, value] : settings) {
        logged.emplace_back(name, isSecretKey(name) ? platform::maskedForLog(value) : value);
    }
    platform::logf("dicSetting = {}", platform::describeForLog(logged));

    if (!written.ok) {
        platform::logf("Failed to write {}: {}", path, written.error);
        if (folder) removeOwnEmptyFolder(*folder);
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
    platform::ScriptOutcome copied = copy(path);
    if (copied.succeeded()) {
        platform::log(lines.succeeded);
        outcome.result = StoreResult::Copied;
        return outcome;
    }
    platform::log(lines.failed);
    // Nothing will take the file now, and it holds the proxy password: remove it, and its
    // folder, while it is still the file written here.
    removeWrittenPreferences(path);
    outcome.result = StoreResult::CopyFailed;
    outcome.copyError = copied.error.value_or(platform::ScriptError{0, ""});
    return outcome;
}

void removeWrittenPreferences(const std::string& writtenFile) {
    if (writtenFile.empty()) return;
    removeOwnRegularFile(writtenFile);
    const auto slash = writtenFile.rfind('/');
    if (slash != std::string::npos && slash > 0) removeOwnEmptyFolder(writtenFile.substr(0, slash));
}

platform::OrderedStringDictionary withInstalledKeysCarriedOver(
    platform::OrderedStringDictionary own, const SettingsLookup& lookup) {
    if (const auto installed =
            platform::readUsersStringDictionary(lookup.installedPreferencesPath())) {
        std::set<std::string> written;
        for (const auto& entry : own) written.insert(entry.first);
        for (const auto& [key, value] : *installed) {
            if (!written.count(key)) own.emplace_back(key, value);
        }
    }
    // What the organisation forces is what the driver must read: every managed key is written
    // with its managed value, in its place when the writer has it, else after the rest.
    for (const auto& [key, value] : lookup.managedSettings().values) {
        auto entry =
            std::ranges::find(own, key, &platform::OrderedStringDictionary::value_type::first);
        if (entry != own.end()) {
            entry->second = value;
        } else {
            own.emplace_back(key, value);
        }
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
