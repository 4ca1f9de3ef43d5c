#pragma once

#include "app/text_keys.h"
#include "settings/settings_lookup.h"

namespace bx::app {

// Fixed when a program is built (src/main.cpp); nothing at run time selects it.
enum class Edition { Settings, Installer };

// Every behaviour in which the two programs differ.
struct EditionSwitch {
    const char* windowTitleKey;  // title of the setup window, set each time it is shown
    bool installButtonShown;     // btnInstall
    bool okButtonShown;          // buttonOkay
    bool printerFieldDisabled;   // txtPortName made not editable when shown
    bool printerNameRequired;    // the blank checks refuse a printer name of spaces or nothing
    bool cancelAsksToSave;       // Cancel runs the change detection and the save prompt
    settings::LookupMode lookupMode;
    const char* aboutNameKey;  // the program's name in the About alert
    // What the administrator prompt says (macOS; polkit's action names its own on Linux).
    const char* administratorPromptKey;
    // The command line.
    const char* usageKey;        // --help and usage errors; "%@" is the program's name
    bool uninstallOption;        // --uninstall is accepted
    bool unattendedNeedsConfig;  // --unattended without --config is refused
    // The unattended run: how a key the settings file lacks is found (the installer takes its
    // default, as from the bundle's initial configuration; the settings edition keeps what is
    // installed), and whether it installs (Install) or only saves (OK).
    settings::LookupMode unattendedLookupMode;
    bool unattendedInstalls;
};

constexpr EditionSwitch editionSwitch(Edition edition) {
    if (edition == Edition::Settings) {
        return {.windowTitleKey = text::TitleUISave,
                .installButtonShown = false,
                .okButtonShown = true,
                .printerFieldDisabled = true,
                .printerNameRequired = false,
                .cancelAsksToSave = true,
                .lookupMode = settings::LookupMode::InstalledFirst,
                .aboutNameKey = text::AboutNameSettings,
                .administratorPromptKey = text::AdministratorPromptSettings,
                .usageKey = text::CliUsageSettings,
                .uninstallOption = false,
                .unattendedNeedsConfig = true,
                .unattendedLookupMode = settings::LookupMode::PresetFirst,
                .unattendedInstalls = false};
    }
    return {.windowTitleKey = text::TitleUIIstall,
            .installButtonShown = true,
            .okButtonShown = false,
            .printerFieldDisabled = false,
            .printerNameRequired = true,
            .cancelAsksToSave = false,
            .lookupMode = settings::LookupMode::InitialOnly,
            .aboutNameKey = text::AboutNameInstaller,
            .administratorPromptKey = text::AdministratorPromptInstaller,
            .usageKey = text::CliUsageInstaller,
            .uninstallOption = true,
            .unattendedNeedsConfig = false,
            .unattendedLookupMode = settings::LookupMode::InitialOnly,
            .unattendedInstalls = true};
}

}  // namespace bx::app
