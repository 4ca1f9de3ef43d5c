/*
 * Builds the "do shell script" sources that start the bundled bash scripts, and runs them through
 * the script host. Each operation puts its command line together with CommandLine, wraps it with
 * source() and passes it to runScript, which logs the command and returns the outcome. Installing,
 * copying the preferences and uninstalling ask for administrator rights; setting the default
 * printer does not. An installation also cleans up after a failure and sets the default printer
 * after a success.
 */
#include "scripts/printer_installer.h"

#include "platform/do_shell_script.h"
#include "platform/log.h"
#include "platform/log_description.h"
#include "settings/setting_keys.h"
#include "settings/settings_writer.h"

namespace bx::scripts {

namespace {

using platform::quotedForShell;

// "/bin/bash <script> <arguments>": every argument taken from a variable is quoted, the fixed
// ones are written as they stand.
struct CommandLine {
    std::string text;
    // The script path is quoted as well, since the application may lie in a folder with blanks in
    // its name.
    explicit CommandLine(const std::string& script) : text("/bin/bash " + quotedForShell(script)) {}
    CommandLine& quoted(const std::string& value) {
        text += ' ';
        text += quotedForShell(value);
        return *this;
    }
    // For literal words only: a value with a blank in it would reach the script as two arguments.
    CommandLine& fixed(std::string_view word) {
        text += ' ';
        text += word;
        return *this;
    }
};

std::string source(const CommandLine& line, bool withAdministratorPrivileges) {
    return platform::doShellScriptSource({line.text, withAdministratorPrivileges});
}

}  // namespace

QVPrinterInstaller::QVPrinterInstaller(platform::Environment environment,
                                       platform::ScriptHost& scriptHost)
    : environment_(std::move(environment)), scriptHost_(scriptHost) {}

std::string QVPrinterInstaller::resourcesDirectoryArgument() const {
    // The bundle path gets one more "/" in front, and scriptPath adds another:
    // "/Applications/A.app" becomes "//Applications/A.app/Contents/Resources" here and starts with
    // "///" there. macOS reads such a run of slashes as one.
    return "/" + environment_.bundle.bundlePath().string() + "/Contents/Resources";
}

std::string QVPrinterInstaller::scriptPath(std::string_view scriptName) const {
    return "/" + resourcesDirectoryArgument() + "/" + std::string(scriptName);
}

std::string QVPrinterInstaller::userPreferencesPath() const {
    return environment_.homeDirectory + "/Library/Preferences/" + settings::kPreferencesFileName;
}

std::string QVPrinterInstaller::installPkgSource(const std::string& printerName,
                                                 const std::string& url,
                                                 const std::string& writtenFile) const {
    CommandLine line(scriptPath(kInstallScriptName));
    // The script receives these by position: the resources directory is $1, the printer name $2,
    // the URL $3, and the written file comes last as $8. A word added, dropped or moved shifts
    // every one after it, so this order and the script must change together.
    line.quoted(resourcesDirectoryArgument())
        .quoted(printerName)
        .quoted(url)
        .fixed(kPrintUserIDArgument)
        .quoted(userPreferencesPath())
        .fixed("/")
        .fixed("-allowUntrusted")
        .quoted(writtenFile);
    return source(line, true);
}

std::string QVPrinterInstaller::setDefaultPrinterSource() const {
    CommandLine line(scriptPath(kDefaultPrinterScriptName));
    line.fixed("-allowUntrusted");
    // Runs with the user's own rights, so this step asks for no administrator password.
    return source(line, false);
}

std::string QVPrinterInstaller::copyPlistSource(const std::string& writtenFile) const {
    CommandLine line(scriptPath(kCopyScriptName));
    // Also by position: the user's preferences file is $1, the fixed word $2 and the written file
    // $3.
    line.quoted(userPreferencesPath()).fixed("-allowUntrusted").quoted(writtenFile);
    return source(line, true);
}

std::string QVPrinterInstaller::uninstallPkgSource() const {
    CommandLine line(scriptPath(kUninstallScriptName));
    line.quoted(userPreferencesPath()).fixed("-allowUntrusted");
    return source(line, true);
}

platform::ScriptOutcome QVPrinterInstaller::runScript(const std::string& source,
                                                      const std::string& loggedSource,
                                                      bool logErrorInformation) {
    // The text to log is a parameter of its own, so a command holding a secret could be logged in
    // another form. The callers here pass the same string for both, so whatever they put on the
    // command line appears in the log.
    platform::logf("scriptCommand={}", loggedSource);
    platform::ScriptOutcome outcome = scriptHost_.run(source);
    if (outcome.succeeded()) return outcome;
    // A failed run may come without an error. Filling one in lets callers read the error of any
    // failed outcome, and the dereference below relies on it.
    if (!outcome.error) outcome.error = platform::ScriptError{0, "The script gave no result."};
    if (logErrorInformation) platform::log(platform::describeScriptError(*outcome.error));
    return outcome;
}

bool QVPrinterInstaller::runShellInstallPkg(const std::string& userIdentity,
                                            const std::string& printerName, const std::string& url,
                                            const std::string& writtenFile) {
    // Reduces the outcome to yes or no; a caller that needs the reason for a failure uses
    // installPkg directly.
    return installPkg(userIdentity, printerName, url, writtenFile).succeeded();
}

platform::ScriptOutcome QVPrinterInstaller::installPkg(const std::string& /*userIdentity*/,
                                                       const std::string& printerName,
                                                       const std::string& url,
                                                       const std::string& writtenFile) {
    // The print user ID is the server's "UserPincode": the script reads it from the preferences
    // the program has just written, so neither the command line nor its log line holds it.
    const std::string source = installPkgSource(printerName, url, writtenFile);
    platform::ScriptOutcome outcome = runScript(source, source, true);
    // The script takes the written preferences file first thing; a run that never got that far
    // (the prompt dismissed, the rights refused, a check failed) leaves it, with the proxy
    // password.
    if (!outcome.succeeded()) settings::removeWrittenPreferences(writtenFile);
    // Not being the default printer does not undo the installation.
    if (outcome.succeeded()) setDefaultPrinter();
    // This is the outcome of the installation alone; the result of setDefaultPrinter is not passed
    // on.
    return outcome;
}

bool QVPrinterInstaller::setDefaultPrinter() {
    const std::string source = setDefaultPrinterSource();
    // With false the command is still logged but an error's description is not, so a failure shows
    // only in the returned value.
    return runScript(source, source, false).succeeded();
}

bool QVPrinterInstaller::runShellCopyPlist(const std::string& writtenFile) {
    return runCopyPlist(writtenFile).succeeded();
}

platform::ScriptOutcome QVPrinterInstaller::runCopyPlist(const std::string& writtenFile) {
    const std::string source = copyPlistSource(writtenFile);
    return runScript(source, source, true);
}

platform::ScriptOutcome QVPrinterInstaller::uninstallPkg() {
    // Unlike installing and copying, this takes no written file: the script gets the path of the
    // user's preferences and the fixed word.
    const std::string source = uninstallPkgSource();
    return runScript(source, source, true);
}

}  // namespace bx::scripts
