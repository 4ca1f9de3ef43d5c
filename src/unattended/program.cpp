/*
 * Decides between the window and a run without one. With no arguments left after the system's are
 * removed, control goes to the window callback; otherwise the services a windowless run needs are
 * built here, tied together in one context and passed on with the arguments, and that run's result
 * is returned.
 */
#include "unattended/program.h"

#include <filesystem>
#include <iostream>

#include "net/network_libraries.h"
#include "platform/interface_list.h"
#include "platform/log.h"
#include "platform/print_system.h"
#include "platform/shell_script_host.h"
#include "scripts/printer_installer.h"
#include "settings/setting_keys.h"
#include "unattended/unattended_run.h"

namespace bx::unattended {

int runProgram(int argc, char** argv, app::Edition edition, WindowProgram openWindow) {
    // What macOS adds when it starts the program (from the Finder, `open --args`) is no option
    // of ours; a program started with nothing else opens its window.
    const std::vector<std::string> arguments =
        withoutSystemLaunchArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.empty()) {
        // The window program gets a fresh, null-terminated list with the name alone, so the
        // arguments removed above do not reach it.
        char* programOnly[] = {argv[0], nullptr};
        return openWindow(1, programOnly, edition);
    }

    // The context holds plain pointers to locals of this function, so each of them must stay alive
    // until runWithoutWindow has returned.
    RunContext context;
    context.edition = edition;
    context.programName = std::filesystem::path(argv[0]).filename().string();
    platform::setLogIdent(context.programName);
    context.environment = platform::Environment::current();
    // Loaded before the script host is set up, because the administrator prompt is looked up in
    // this table.
    context.strings =
        platform::StringTable::load(context.environment.bundle, platform::preferredLanguages());
    platform::SystemInterfaceList interfaces;
    context.interfaces = &interfaces;
    platform::ShellScriptHostOptions scriptOptions;
    scriptOptions.packagedHelper =
        platform::packagedScriptHelper(context.environment.bundle.bundlePath());
    scriptOptions.administratorPrompt =
        context.strings.localizedString(app::editionSwitch(edition).administratorPromptKey, "");
    platform::ShellScriptHost scripts(std::move(scriptOptions));
    context.scripts = &scripts;
    // The preferences the scripts put in place: the user's and the computer's copy.
    const scripts::QVPrinterInstaller installer(context.environment, scripts);
    // Both copies are watched, so a change to either one makes the snapshots differ.
    const PrintingSetupState machine(
        {installer.userPreferencesPath(),
         std::string("/Library/Preferences/") + settings::kPreferencesFileName});
    context.machine = &machine;
    const platform::CupsPrintSystem printSystem;
    context.printSystem = &printSystem;
    context.checkPlaces = check::Places::forThisComputer(context.environment);
    context.out = &std::cout;
    context.err = &std::cerr;

    // Not used by name again: it lives for the length of the run, and the window path returns
    // before creating it.
    const net::NetworkLibraries libraries;
    return runWithoutWindow(arguments, context);
}

}  // namespace bx::unattended
