#pragma once

#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/script_host.h"
#include "settings/setting_keys.h"

namespace bx::scripts {

inline constexpr const char* kInstallScriptName = "InstallPkg.sh";
inline constexpr const char* kDefaultPrinterScriptName = "setDefalutPrinter.sh";
inline constexpr const char* kCopyScriptName = "CopyPlist.sh";
// Argument 4 of the install script: the key under which the script reads the print user ID
// from the preferences file it takes, as the ID itself would show in the process list and in
// the authentication log.
inline constexpr const char* kPrintUserIDArgument = settings::key::UID;
inline constexpr const char* kUninstallScriptName = "UninstallPkg.sh";
// What the uninstall script exits with when it removed nothing at all: one of our queues still
// holds jobs, or CUPS does not answer (so a queue of ours may still print through the backend).
inline constexpr int kUninstallJobsWaitStatus = 19;
inline constexpr int kUninstallNoCupsStatus = 20;

// Runs the scripts of the application bundle's resources through the script host: the driver
// install and the preferences copy with administrator privileges, the default-printer script
// with the user's rights. Every call stands alone and blocks until its script has ended.
class QVPrinterInstaller {
  public:
    QVPrinterInstaller(platform::Environment environment, platform::ScriptHost& scriptHost);

    // YES when the install script succeeded; then the default-printer script runs, and its
    // outcome does not change the answer. The script takes the preferences file the save wrote
    // just before (`writtenFile`, in the save's private folder) and records its print user ID
    // ("UID"), which the caller wrote from the same `userIdentity`; the ID itself is passed to
    // no command. A run that failed removes the written file if the script did not take it.
    bool runShellInstallPkg(const std::string& userIdentity, const std::string& printerName,
                            const std::string& url, const std::string& writtenFile);
    // The same run, answering how the install script ended.
    platform::ScriptOutcome installPkg(const std::string& userIdentity,
                                       const std::string& printerName, const std::string& url,
                                       const std::string& writtenFile);
    // YES when the default-printer script succeeded. Logs nothing on failure.
    bool setDefaultPrinter();
    // YES when the copy script has put the written preferences file (`writtenFile`) in both
    // places.
    bool runShellCopyPlist(const std::string& writtenFile);
    // The same run, answering how the script ended (the error tells the user why it failed).
    platform::ScriptOutcome runCopyPlist(const std::string& writtenFile);
    // Takes the printer off the computer with administrator privileges: our queues, the
    // backend, the state, the computer's preferences and the user's. The result lists, a line
    // each, what the script removed or kept (see UninstallPkg.sh).
    platform::ScriptOutcome uninstallPkg();

    // The paths as the scripts are given them. The resources argument is "/" + the bundle path +
    // "/Contents/Resources" (two slashes, as the bundle path is absolute) and a script path "/" +
    // that + "/" + the script's name (three).
    std::string resourcesDirectoryArgument() const;
    std::string scriptPath(std::string_view scriptName) const;
    // The user's installed preferences: home + "/Library/Preferences/com.selbo.Bexomer.plist".
    std::string userPreferencesPath() const;

    // The script sources the three operations run.
    // The written file is the last argument of the install and the copy script.
    std::string installPkgSource(const std::string& printerName, const std::string& url,
                                 const std::string& writtenFile) const;
    std::string setDefaultPrinterSource() const;
    std::string copyPlistSource(const std::string& writtenFile) const;
    std::string uninstallPkgSource() const;

  private:
    // Runs `source` and logs it as `loggedSource` (the same with secrets masked).
    platform::ScriptOutcome runScript(const std::string& source, const std::string& loggedSource,
                                      bool logErrorInformation);

    platform::Environment environment_;
    platform::ScriptHost& scriptHost_;
};

}  // namespace bx::scripts
