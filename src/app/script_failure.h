#pragma once

#include <string>

#include "platform/script_host.h"
#include "platform/string_table.h"

namespace bx::app {

// The exit statuses of the bundle's privileged scripts (InstallPkg.sh, CopyPlist.sh,
// UninstallPkg.sh), one for each kind of failure; resources/bexomer-common.sh lists them for the
// scripts' side. The uninstall's own 19, a queue that still holds jobs, is told by the command
// line itself (scripts::kUninstallJobsWaitStatus).
namespace script_status {
inline constexpr int kArguments = 10;    // wrong arguments
inline constexpr int kNotRoot = 11;      // not run as root
inline constexpr int kNoFile = 12;       // the program's preferences file missing or empty
inline constexpr int kInTheWay = 13;     // another user's file or a link in its place
inline constexpr int kCopy = 14;         // a preferences copy cannot be written or placed
inline constexpr int kDriverFiles = 15;  // the bundle's driver files are missing
inline constexpr int kNoCups = 16;       // CUPS is missing
inline constexpr int kQueue = 17;        // CUPS refused the print queue
inline constexpr int kDriver = 18;       // the driver cannot be put in place
inline constexpr int kHelperUsage = 64;  // the administrator helper's own refusals
inline constexpr int kHelperRefused = 77;
}  // namespace script_status

// The text key that says why a privileged script failed, by its exit status or the script
// host's error number alone: what the script or the host wrote is English and goes to the log,
// never to the user. Any status not listed has a key of its own that points to the log.
const char* scriptFailureKey(const platform::ScriptError& error);

// A failed install as the install progress view and the unattended install tell it: the status
// "InforInstallFail", and on the next line why ("InforInstallFailBecause" with the reason).
std::string installFailureText(const platform::StringTable& strings,
                               const platform::ScriptError& error);

}  // namespace bx::app
