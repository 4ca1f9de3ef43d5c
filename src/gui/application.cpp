/*
 * Starts the wxWidgets application and owns the objects that live as long as it does.
 * runApplication hands a BexomerApp to wxEntry, which calls OnInit, runs the event loop and then
 * calls OnExit. OnInit fills one Services structure with pointers to the app's own members, and
 * the windows, the navigator and the menu delegate work through it. Order matters in both
 * directions: services are complete before the setup window is made, and windows go before what
 * they use.
 */
#include "gui/application.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/quit_request.h"
#include "app/services.h"
#include "app/text_keys.h"
#include "delegate/app_delegate.h"
#include "gui/display.h"
#include "gui/layout_window.h"
#include "gui/menu_bar.h"
#include "gui/navigator.h"
#include "gui/platform_wx.h"
#include "gui/preferences_window.h"
#include "gui/printer_check_window.h"
#include "gui/quit_origin.h"
#include "gui/setup_window.h"
#include "gui/startup_probe.h"
#include "platform/interface_list.h"
#include "platform/log.h"
#include "platform/print_system.h"
#include "platform/shell_script_host.h"

namespace bx::gui {

namespace {

class BexomerApp : public wxApp {
  public:
    explicit BexomerApp(app::Edition edition) { services_.edition = edition; }

    bool OnInit() override {
        services_.environment = platform::Environment::current();
        services_.strings = platform::StringTable::load(services_.environment.bundle,
                                                        platform::preferredLanguages());
        // Needs the strings loaded just above, as does the administrator prompt further down.
        alerts_.setDefaultButtonTitle(services_.text(app::text::AlertButtonOK));
        services_.alerts = &alerts_;
        services_.uiQueue = &queue_;
        services_.waiter = &waiter_;
        services_.application = &application_;
        services_.interfaces = &interfaces_;
        platform::ShellScriptHostOptions scriptOptions;
        scriptOptions.packagedHelper =
            platform::packagedScriptHelper(services_.environment.bundle.bundlePath());
        scriptOptions.administratorPrompt =
            services_.text(app::editionSwitch(services_.edition).administratorPromptKey);
        // Created here and not as a plain member because its options depend on the bundle path,
        // the edition and the loaded strings.
        scripts_ = std::make_unique<platform::ShellScriptHost>(std::move(scriptOptions));
        services_.scripts = scripts_.get();
        services_.navigator = &navigator_;
        services_.windows = &opener_;
        services_.printSystem = &printSystem_;
        services_.clipboard = &clipboard_;

        application_.setDelegate(&delegate_);
        application_.finishLaunching();

        setupWindow_ = std::make_unique<SetupWindow>(services_);
        // A load that reports failure is tolerated as long as there is a frame to show. Without
        // one, returning false makes wx end the program without calling OnExit.
        if (!setupWindow_->load() && !setupWindow_->frame()) return false;
        // The same menu bar in both programs; on Linux it sits in the setup window.
        if (wxMenuBar* bar = loadMenuBar(services_)) setupWindow_->frame()->SetMenuBar(bar);
        // Comes after the setup window exists, since its controller is handed over by address. The
        // install view is passed as a function because it appears later and has to be looked up at
        // each use.
        delegate_.connectMenu({&services_, &opener_, &setupWindow_->controller(),
                               [this] { return navigator_.installView(); }});
        bindMenuActions(this, delegate_);
        // Every Quit on macOS, and the session's end anywhere, asks first (app/quit_request.h):
        // the user's own Quit is refused while a wait runs, whose caller still needs its window
        // and the libraries; a logout, restart or shutdown never is. The program then ends at
        // once, leaving the wait's worker to the system rather than freeing what it uses.
        Bind(wxEVT_QUERY_END_SESSION, [](wxCloseEvent& event) {
            switch (app::answerQuit(currentQuitOrigin(), waitInProgress())) {
                case app::QuitAnswer::Refuse:
                    // A refusal works only for an event that may be vetoed; otherwise it is
                    // handled like Quit.
                    if (event.CanVeto()) {
                        event.Veto();
                        return;
                    }
                    break;
                case app::QuitAnswer::QuitAbandoningWait:
                    platform::log("The session ends during a wait: quitting without it");
                    // _Exit runs no destructors and flushes no streams, so buffered output, such
                    // as a log line, has to be written out first.
                    std::fflush(nullptr);
                    std::_Exit(0);
                case app::QuitAnswer::Quit:
                    break;
            }
            // Passes the event on to wx's own handling, which a handler would otherwise end here.
            event.Skip();
        });
        SetTopWindow(setupWindow_->frame());
        armStartupProbe(setupWindow_->frame());
        setupWindow_->show();
        return true;
    }

    // Terminating comes first because the delegate's applicationWillTerminate still calls into its
    // windows. The setup window goes last, as the delegate's menu targets point to its controller.
    int OnExit() override {
        // A loop that ended some other way still releases the libraries.
        application_.terminate();
        delegate_.releaseWindows();
        navigator_.closeAll();
        setupWindow_.reset();
        return wxApp::OnExit();
    }

  private:
    // Members are destroyed in reverse order, so this one outlives the navigator, the opener and
    // the setup window, which are all built from it. Keep it declared before them.
    app::Services services_;
    WxAlertPresenter alerts_;
    WxUiQueue queue_;
    WxWaiter waiter_;
    WxApplication application_;
    platform::SystemInterfaceList interfaces_;
    platform::CupsPrintSystem printSystem_;
    WxClipboard clipboard_;
    std::unique_ptr<platform::ShellScriptHost> scripts_;
    WxNavigator navigator_{services_};
    WxWindowOpener opener_{services_};
    delegate::AppDelegate delegate_;
    std::unique_ptr<SetupWindow> setupWindow_;
};

}  // namespace

int runApplication(int argc, char** argv, app::Edition edition) {
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    platform::setLogIdent(name);
    // Checked before wx starts, so a session that cannot show windows ends with exit code 1.
    if (!canShowWindows(name, argv[0])) return 1;
    // wx takes ownership of the instance and deletes it during its cleanup.
    wxApp::SetInstance(new BexomerApp(edition));
    return wxEntry(argc, argv);
}

}  // namespace bx::gui
