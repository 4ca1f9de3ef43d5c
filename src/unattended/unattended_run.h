#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/edition.h"
#include "check/printer_check.h"
#include "platform/environment.h"
#include "platform/interface_list.h"
#include "platform/script_host.h"
#include "platform/string_table.h"
#include "unattended/command_line.h"
#include "unattended/machine_state.h"

namespace bx::unattended {

// What a run of the command line needs from around it: the program passes the real platform,
// tests their own.
struct RunContext {
    app::Edition edition = app::Edition::Installer;
    std::string programName;
    platform::Environment environment;
    platform::StringTable strings;
    platform::ScriptHost* scripts = nullptr;
    platform::InterfaceList* interfaces = nullptr;
    const MachineState* machine = nullptr;
    const platform::PrintSystem* printSystem = nullptr;  // --check, --test-page
    check::Places checkPlaces;                           // where they look
    std::ostream* out = nullptr;  // progress, and "changed" or "unchanged" as the last line
    std::ostream* err = nullptr;  // what went wrong
};

// Runs the command line without a window: the help, the version, or the unattended install
// (installer) or save (settings) with the form filled from the settings file, answering the
// exit status. Mode::Window is not for this function.
int runWithoutWindow(const std::vector<std::string>& arguments, RunContext& context);

// The unattended run itself: what the setup window's Install (installer) or OK (settings) does
// with the form, the alerts written to `err`.
int runUnattended(const Options& options, RunContext& context);

// --check [--json]: every step of the printer check, one line each in the user's language (or
// one JSON object); 0 when every step passed, kCheckFailed otherwise.
int runCheck(const Options& options, RunContext& context);

// --test-page [--timeout SECONDS]: prints the test page and waits for it to arrive; 0 when it
// did, kTestPageTimedOut when time ran out, kCheckFailed when it stopped somewhere.
int runTestPage(const Options& options, RunContext& context);

// --uninstall: the uninstall script through the script host, with administrator privileges;
// what it removed and kept in the user's language, then "changed" or "unchanged".
int runUninstall(RunContext& context);

}  // namespace bx::unattended
