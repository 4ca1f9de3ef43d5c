#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/property_list.h"
#include "platform/script_host.h"
#include "settings/settings_lookup.h"

namespace bx::settings {

// The two lines a writer logs after the privileged copy.
struct CopyLogLines {
    std::string_view succeeded;
    std::string_view failed;
};

inline constexpr CopyLogLines kSetupWindowCopyLines{
    "[saveDingUIDToConfigPlist] Succeeded to copy file com.selbo.Bexomer.plist to "
    "/Library/Preferences/ and ~/Library/Preferences/ .",
    "[saveDingUIDToConfigPlist] Failed to copy file com.selbo.Bexomer.plist to "
    "/Library/Preferences/ and ~/Library/Preferences/ ."};
inline constexpr CopyLogLines kPreferencesWindowCopyLines{
    "Succeeded to copy file com.selbo.Bexomer.plist to /Library/Preferences/ and "
    "~/Library/Preferences/ .",
    "Failed to copy file com.selbo.Bexomer.plist to /Library/Preferences/ and "
    "~/Library/Preferences/ ."};

// What became of a save.
enum class StoreResult {
    WriteFailed,  // the file could not be written; nothing was copied
    Written,      // written, no copy asked for
    Copied,       // written and put in place
    CopyFailed,   // written, but the copy failed; the installed files are as they were
};

// A save's result with what a user needs to be told when it failed.
struct StoreOutcome {
    StoreResult result = StoreResult::WriteFailed;
    std::string path;        // the file written, or refused
    bool inTheWay = false;   // WriteFailed: a link or another user's file stands at `path`
    std::string writeError;  // WriteFailed: why, for the log
    std::optional<platform::ScriptError> copyError;  // CopyFailed: what the copy answered

    bool saved() const { return result == StoreResult::Written || result == StoreResult::Copied; }
};

// Puts the written file (its path given) into place, the privileged copy, and answers how the
// script ended. Empty: no copy is asked for.
using CopyIntoPlace = std::function<platform::ScriptOutcome(const std::string& writtenFile)>;

// The store step: makes a folder of its own for this save in the write directory (mkdtemp: a new
// name, mode 0700, so that no other user can put anything in it, take the name or block it), logs
// "prePath = <that folder>/", writes the settings atomically to it + "com.selbo.Bexomer.plist"
// (mode 0600), logs "dicSetting = {...}" with every secret masked (secret_keys.h) and, when
// `copy` is given and only when the write succeeded, has that file copied into place. The
// outcome's `path` names the file, which the scripts are given. A failed write is logged with its
// reason (and, when a copy was asked for, with the failure line). The copy script takes the file
// and removes it with its folder; after a failed copy the store step removes them. Without a copy
// they stay for the install, which takes them.
StoreOutcome storeSettings(const std::string& writeDirectory,
                           const platform::OrderedStringDictionary& settings,
                           const CopyIntoPlace& copy, const CopyLogLines& lines);

// Removes the file the store step wrote (`writtenFile`, as its outcome named it) when it is still
// a plain file of this program's user, and then its folder when that is empty and ours: after a
// run that was to take it (the install) ended without doing so, as it holds the proxy password.
// Anything else is left alone.
void removeWrittenPreferences(const std::string& writtenFile);

// The setup window's settings: its form's entries as given (the form's fields, in their order),
// then LastIP and LastIPPort. With both distributed values set, those are padded with blanks to
// 15 and 5 characters; otherwise the lookup's getLastIP and getLastIPPort, unchanged. Then the
// spool's limits (SpoolMaxJobMB, SpoolMinFreeMB) as the lookup answers them, when it answers
// a value that is not empty.
platform::OrderedStringDictionary setupWindowSettings(
    platform::OrderedStringDictionary formEntries, const std::optional<std::string>& distributedIP,
    const std::optional<std::string>& distributedIPPort, const SettingsLookup& lookup);

// What a writer stores: its own settings, in their order, followed by every other key the
// installed preferences hold, carried over unchanged (in key order). Each writer replaces only
// the keys it writes, so a save from one window keeps what the other window saved. A key the
// organisation manages has its managed value, whichever writer runs, and is written when
// neither the writer nor the installed preferences hold it.
platform::OrderedStringDictionary withInstalledKeysCarriedOver(
    platform::OrderedStringDictionary own, const SettingsLookup& lookup);

// The setup window's writer: its settings, and the installed keys it does not write, through the
// store step into the lookup's write directory, with the privileged copy when `copy` is given.
StoreOutcome saveDingUIDToConfigPlist(const platform::OrderedStringDictionary& formEntries,
                                      const std::optional<std::string>& distributedIP,
                                      const std::optional<std::string>& distributedIPPort,
                                      const SettingsLookup& lookup, const CopyIntoPlace& copy);

// The preferences window's save step: its form's entries as given (the form's fields, in their
// order), then DingUID with the user ID the window shows (the saved one, or what a QR sign-in
// brought), and the installed keys it does not write, through the store step with the copy.
StoreOutcome savePreferencesSettings(const platform::OrderedStringDictionary& formEntries,
                                     const std::string& dingUID,
                                     const SettingsLookup& installedFirst,
                                     const CopyIntoPlace& copy);

}  // namespace bx::settings
