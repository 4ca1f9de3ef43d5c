// Runs one of the programs' paths as the user it is started as, with the programs' own script
// host (administrator rights through pkexec), and prints what the user was shown as JSON on
// standard output; the log lines go to standard error as the programs write them. The tests of
// the administrator prompt copy it into a bundle of theirs and start it as their test user, so
// that it finds its bundle, the home and the temporary folder as the programs do.
//
//   bexomer-test-driver install          the installer's Install, then the progress view's run
//   bexomer-test-driver ok <user ID>     the settings edition's OK, the print user ID typed first
//   bexomer-test-driver window-ok <ID>   the same through the real window (needs a display)
//   bexomer-test-driver uninstall        the installer's --uninstall
//
// Alerts are recorded and answered with their first button; the interface list is fixed, as
// the address it gives is only data sent to the print-server double.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/services.h"
#include "delegate/app_delegate.h"
#include "gui/gui_support.h"
#include "gui/platform_wx.h"
#include "gui/setup_window.h"
#include "install/install_progress.h"
#include "platform/shell_script_host.h"
#include "setup/view_controller.h"
#include "support/fakes.h"
#include "unattended/unattended_run.h"

namespace {

using namespace bx;

const char* styleName(platform::AlertStyle style) {
    switch (style) {
        case platform::AlertStyle::Warning:
            return "warning";
        case platform::AlertStyle::Informational:
            return "informational";
        case platform::AlertStyle::Critical:
            return "critical";
    }
    return "?";
}

// Creates the install progress view as the layout's segue does, and shows it.
class Navigator : public app::Navigator {
  public:
    explicit Navigator(app::Services& services) : services_(services) {}
    void performSegue(const std::string&,
                      const std::function<void(app::Segue&)>& prepare) override {
        view = std::make_unique<install::ViewController2>(services_);
        app::Segue segue{"segue1to2", view.get()};
        prepare(segue);
        view->viewDidLoad();
        view->viewDidAppear();
    }
    std::unique_ptr<install::ViewController2> view;

  private:
    app::Services& services_;
};

// The programs' services, but for the alerts and the application object, which record. The
// delegate sets up the TLS and HTTP libraries as the programs' does.
struct Services {
    explicit Services(app::Edition edition) {
        application.setDelegate(&delegate);
        application.finishLaunching();
        services.edition = edition;
        services.environment = platform::Environment::current();
        services.strings = platform::StringTable::load(
            services.environment.bundle, platform::preferredLanguagesFromEnvironment());
        interfaces.list = std::vector<platform::InterfaceAddress>{{"eth0", true, "192.0.2.10"}};
        services.alerts = &alerts;
        services.application = &application;
        services.interfaces = &interfaces;
        services.scripts = &scripts;
    }
    // Whatever the run did, the libraries are released as when the program ends.
    ~Services() { application.terminate(); }
    delegate::AppDelegate delegate;
    test::ScriptedAlertPresenter alerts;
    test::RecordingApplication application;
    test::FakeInterfaceList interfaces;
    platform::ShellScriptHost scripts;
    app::Services services;
};

nlohmann::json report(const Services& s, bool windowVisible) {
    nlohmann::json alerts = nlohmann::json::array();
    for (const auto& alert : s.alerts.shown) {
        alerts.push_back({{"style", styleName(alert.style)},
                          {"messageText", alert.messageText},
                          {"informativeText", alert.informativeText}});
    }
    return {{"alerts", alerts},
            {"terminated", s.application.terminated()},
            {"windowVisible", windowVisible}};
}

int runInstall() {
    Services s(app::Edition::Installer);
    platform::ManualUiQueue queue;
    platform::InlineWaiter waiter;
    Navigator navigator(s.services);
    s.services.uiQueue = &queue;
    s.services.waiter = &waiter;
    s.services.navigator = &navigator;

    setup::ViewController form(s.services);
    form.viewDidLoad();
    form.viewWillAppear();
    form.window.show();
    form.btnInstall.userClick();

    nlohmann::json result = report(s, form.window.visible());
    if (navigator.view) {
        // The run ends when the scripts do; pkexec answers at once without an agent.
        auto& view = *navigator.view;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!view.installFinished() && std::chrono::steady_clock::now() < deadline) {
            if (queue.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result["install"] = {{"finished", view.installFinished()},
                             {"status", view.lblInstallInfor.text()}};
    }
    std::cout << result.dump() << std::endl;
    return 0;
}

int ok(const std::string& printUserID) {
    Services s(app::Edition::Settings);
    platform::ManualUiQueue queue;
    platform::InlineWaiter waiter;
    s.services.uiQueue = &queue;
    s.services.waiter = &waiter;

    setup::ViewController form(s.services);
    form.viewDidLoad();
    form.viewWillAppear();
    form.window.show();
    form.txtPrintUserID.userEditText(printUserID);
    form.buttonOkay.userClick();
    std::cout << report(s, form.window.visible()).dump() << std::endl;
    return 0;
}

// A machine that looks the same before and after: the uninstall's report alone says whether it
// changed anything.
class UnchangedMachine : public unattended::MachineState {
  public:
    std::string snapshot() const override { return {}; }
};

int uninstall() {
    Services s(app::Edition::Installer);
    std::ostringstream out;
    std::ostringstream err;
    UnchangedMachine machine;
    unattended::RunContext context;
    context.edition = app::Edition::Installer;
    context.programName = "bexomer-test-driver";
    context.environment = s.services.environment;
    context.strings = s.services.strings;
    context.scripts = &s.scripts;
    context.interfaces = &s.interfaces;
    context.machine = &machine;
    context.out = &out;
    context.err = &err;
    const int status = unattended::runWithoutWindow({"--uninstall"}, context);
    std::cerr << err.str();
    std::cout << nlohmann::json{{"status", status}, {"out", out.str()}, {"err", err.str()}}.dump()
              << std::endl;
    return 0;
}

int windowOk(int argc, char** argv, const std::string& printUserID) {
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "bexomer-test-driver: cannot open the display\n");
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr());
    nlohmann::json result;
    {
        Services s(app::Edition::Settings);
        gui::WxUiQueue queue;
        gui::WxWaiter waiter;
        s.services.uiQueue = &queue;
        s.services.waiter = &waiter;
        gui::SetupWindow window(s.services);
        if (!window.load()) return 2;
        window.show();
        test::pumpEvents();

        auto* field = test::findWidget<wxTextCtrl>(window.frame(), "txtPrintUserID");
        auto* okay = test::findWidget<wxButton>(window.frame(), "buttonOkay");
        if (!field || !okay) {
            std::fprintf(stderr, "bexomer-test-driver: the layout lacks a control\n");
            return 2;
        }
        // As typed: the text event reaches the controller through the binding.
        field->SetValue(printUserID);
        test::pumpEvents();
        wxCommandEvent click(wxEVT_BUTTON, okay->GetId());
        click.SetEventObject(okay);
        okay->ProcessWindowEvent(click);
        test::pumpEvents();
        result = report(s, window.frame()->IsShown());
        result["typed"] = window.controller().txtPrintUserID.text();
    }
    std::cout << result.dump() << std::endl;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "install" && argc == 2) return runInstall();
    if (scenario == "ok" && argc == 3) return ok(argv[2]);
    if (scenario == "uninstall" && argc == 2) return uninstall();
    if (scenario == "window-ok" && argc == 3) {
        int wxArgc = 1;
        return windowOk(wxArgc, argv, argv[2]);
    }
    std::fprintf(stderr,
                 "usage: %s install | ok <print user ID> | window-ok <print user ID> | uninstall\n",
                 argv[0]);
    return 2;
}
