#include "install/install_progress.h"

#include "app/script_failure.h"
#include "app/text_keys.h"

namespace bx::install {

namespace t = app::text;

ViewController2::ViewController2(app::Services& services)
    : services_(services),
      printerInstaller(
          std::make_unique<scripts::QVPrinterInstaller>(services.environment, *services.scripts)) {
    buttonFinish.setAction([this] { cliackButtonFinish(); });
}

// The worker is joined here; Finish stays disabled until it has posted its end, so a view that
// goes away normally has nothing left to wait for. (A std::thread joined by hand: the libc++ of
// Apple's compilers has no std::jthread without experimental flags.)
ViewController2::~ViewController2() {
    if (worker_.joinable()) worker_.join();
}

std::vector<std::pair<const char*, platform::Control*>> ViewController2::outlets() {
    return {{"lblInstallInfor", &lblInstallInfor},
            {"installProgress", &installProgress},
            {"buttonFinish", &buttonFinish}};
}

bool ViewController2::setValueForKey(std::string_view key, const std::string& value) {
    if (key == "printerName" || key == "PrinterName") {
        PrinterName = value;
        return true;
    }
    if (key == "userID" || key == "UserID") {
        UserID = value;
        return true;
    }
    if (key == "writtenPreferences" || key == "WrittenPreferences") {
        WrittenPreferences = value;
        return true;
    }
    return false;
}

void ViewController2::viewDidLoad() {
    printerName.clear();
    UrlProtocol.clear();
    buttonFinish.setEnabled(false);
    lblInstallInfor.setText(services_.text(t::InforInstallingDriver));
    installProgress.startAnimation();
    window.setTitle("DED Ozazo Devaze");
    buttonFinish.setTitle(services_.text(t::TitlButtonFinish));
    installProgress.setAccessibilityLabel(services_.text(t::SpokenInstallProgress));
    window.setDefaultButton(&buttonFinish);
}

void ViewController2::viewDidAppear() {
    if (started_) return;
    started_ = true;
    printerName = PrinterName;
    UrlProtocol = kUrlProtocol;
    // The worker gets its own copies: it reads nothing of the view after this point.
    worker_ =
        std::thread([this, userID = UserID, name = printerName, url = UrlProtocol,
                     written = WrittenPreferences] { installPkg(userID, name, url, written); });
}

void ViewController2::installPkg(const std::string& userID, const std::string& name,
                                 const std::string& url, const std::string& writtenFile) {
    const platform::ScriptOutcome outcome =
        printerInstaller->installPkg(userID, name, url, writtenFile);
    // Why it failed, by the script's status alone: its own words are in the log.
    std::string shown = outcome.succeeded() ? services_.text(t::InforInstallSuccess)
                                            : app::installFailureText(
                                                  services_.strings,
                                                  outcome.error.value_or(platform::ScriptError{}));
    std::weak_ptr<char> alive = alive_;
    services_.uiQueue->post([this, alive, shown = std::move(shown)] {
        if (alive.expired()) return;
        lblInstallInfor.setText(shown);
    });
    services_.uiQueue->post([this, alive] {
        if (alive.expired()) return;
        installProgress.stopAnimation();
        installProgress.setHidden(true);
    });
    services_.uiQueue->post([this, alive] {
        if (alive.expired()) return;
        buttonFinish.setEnabled(true);
        finished_ = true;
    });
}

void ViewController2::cliackButtonFinish() {
    services_.application->terminate();
}

}  // namespace bx::install
