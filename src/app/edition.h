#pragma once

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
    bool cancelAsksToSave;       // Cancel runs the change detection and the save prompt
    settings::LookupMode lookupMode;
    const char* aboutNameKey;  // the program's name in the About alert
};

constexpr EditionSwitch editionSwitch(Edition edition) {
    if (edition == Edition::Settings) {
        return {"TitleUISave",      false, true, true, true, settings::LookupMode::InstalledFirst,
                "AboutNameSettings"};
    }
    return {"TitleUIIstall",     true, false, false, false, settings::LookupMode::InitialOnly,
            "AboutNameInstaller"};
}

}  // namespace bx::app
