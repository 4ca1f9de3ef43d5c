#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/edition.h"
#include "platform/string_table.h"

namespace bx::unattended {

// The exit statuses of the command line, for administrators' scripts (docs/deployment.md).
enum ExitStatus : int {
    kDone = 0,                    // installed or saved
    kUsage = 64,                  // an unknown option, a missing value or settings file
    kBadPreset = 65,              // the settings file cannot be read or holds no settings
    kBlankSetting = 66,           // a required setting is blank
    kServerCheckFailed = 69,      // the print server did not answer as it must
    kInstallFailed = 70,          // the install or uninstall script failed
    kNotSaved = 73,               // the settings could not be written or put in place
    kNoAdministratorRights = 77,  // refused, or no prompt could be shown
    // --check and --test-page.
    kCheckFailed = 1,        // a step of the check failed; the test page did not arrive
    kTestPageTimedOut = 75,  // the test page did not arrive in the time allowed
};

enum class Mode { Window, Unattended, Uninstall, Check, TestPage, Help, Version };

struct Options {
    Mode mode = Mode::Window;
    std::optional<std::string> configPath;  // --config
    bool json = false;                      // --json, with --check
    int timeoutSeconds = 60;                // --timeout, with --test-page
};

// The options, or the text of what is wrong with them (from the string tables).
struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};

// `arguments` without those macOS adds when it starts a program: the process serial number
// ("-psn_0_12345") and the system's "-Name value" pairs for the user defaults
// ("-NSDocumentRevisionsDebugMode YES", "-AppleLanguages (zh-Hans)"): a single dash and a name
// that begins with a capital letter or an underscore, and the argument after it. The programs'
// own options are "--name" and "-h", so none of them is taken for one.
std::vector<std::string> withoutSystemLaunchArguments(const std::vector<std::string>& arguments);

// `arguments` without the program's own name. Nothing on the command line selects the edition;
// the settings edition's unattended run needs --config unless the organisation manages settings
// (`managedSettings`). --uninstall is the installer's, alone. --check [--json] and --test-page
// [--timeout SECONDS] are both editions', each alone.
ParsedArguments parseArguments(const std::vector<std::string>& arguments, app::Edition edition,
                               const platform::StringTable& strings, bool managedSettings = false);

// The usage text, with the program's name.
std::string usage(app::Edition edition, const std::string& programName,
                  const platform::StringTable& strings);

}  // namespace bx::unattended
