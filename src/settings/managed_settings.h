#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/property_list.h"

namespace bx::settings {

// Settings an organisation forces through its device management: on macOS the system lays them
// down as the managed preferences of the program's domain, on Linux the configuration tool puts
// the same file at the same path. A key present there is forced; the user cannot change it.

// Where the managed preferences lie, under the environment's system root: the user level
// "Library/Managed Preferences/<user name>/com.selbo.Bexomer.plist" (none without a user name)
// and the computer level "Library/Managed Preferences/com.selbo.Bexomer.plist", in that order,
// which is also the order in which they count.
std::vector<std::string> managedPreferencesPaths(const platform::Environment& environment);

// One managed preferences file, when it is there and trusted: the environment's managed owner
// (root) owns it and every folder from the system root down to it, and no one else may write
// any of them; it is a regular file reached through no symbolic link, and a property list of
// settings. It is read through the descriptor that was checked. A file that is there but fails
// this is ignored with a log line (once per path and reason, as the lookup reads it often); a
// missing one is no error.
std::optional<platform::StringDictionary> readManagedPreferences(
    const std::string& path, const platform::Environment& environment);

// The managed settings that count: each key from the user level when it holds it, else from the
// computer level. Empty when neither file is there and trusted.
struct ManagedSettings {
    platform::StringDictionary values;
    std::map<std::string, std::string> sources;  // key -> the file that forces it
    std::vector<std::string> files;              // the trusted files read, in their order
};
ManagedSettings readManagedSettings(const platform::Environment& environment);

}  // namespace bx::settings
