#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/edition.h"
#include "app/navigation.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/environment.h"
#include "platform/interface_list.h"
#include "platform/print_system.h"
#include "platform/script_host.h"
#include "platform/string_table.h"
#include "platform/ui_queue.h"
#include "platform/waiter.h"

namespace bx::app {

class WindowOpener;

// What the window controllers need from around them. The programs fill it with the real
// platform; tests with their own environment, scripted alerts and a drained queue.
struct Services {
    Edition edition = Edition::Installer;
    platform::Environment environment;
    platform::StringTable strings;
    platform::AlertPresenter* alerts = nullptr;
    platform::UiQueue* uiQueue = nullptr;
    platform::Waiter* waiter = nullptr;
    platform::Application* application = nullptr;
    platform::InterfaceList* interfaces = nullptr;
    platform::ScriptHost* scripts = nullptr;
    Navigator* navigator = nullptr;
    WindowOpener* windows = nullptr;
    const platform::PrintSystem* printSystem = nullptr;  // the printer check
    platform::Clipboard* clipboard = nullptr;            // its report
    // How the setup form reads its settings, when not as the edition does (unattended runs).
    std::optional<settings::LookupMode> lookupMode;

    // The text of a text key, "" as the value for a missing entry (so the key itself shows).
    std::string text(std::string_view key) const { return strings.localizedString(key, ""); }
};

}  // namespace bx::app
