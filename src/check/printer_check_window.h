#pragma once

#include <array>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/services.h"
#include "check/printer_check.h"
#include "check/test_page.h"
#include "platform/control_models.h"
#include "platform/stop_flag.h"

namespace bx::check {

// The "Check the Printer…" window of the Help menu: the printer check's steps, each shown as it
// ends, a test page, and a report to paste into a support ticket. The check and the test page
// run on a worker; the window stays live and shows what the worker posts.
class PrinterCheckWindow {
  public:
    // `places`: where the check looks; this computer's when not given.
    explicit PrinterCheckWindow(app::Services& services, std::optional<Places> places = {});
    ~PrinterCheckWindow();
    PrinterCheckWindow(const PrinterCheckWindow&) = delete;
    PrinterCheckWindow& operator=(const PrinterCheckWindow&) = delete;

    static constexpr const char* kLayoutFile = "printer_check";
    static constexpr const char* kWindowLayout = "PrinterCheckWindow";
    static constexpr std::chrono::seconds kTestPageTimeout{60};

    // Outlets.
    platform::Window window;
    platform::Label lblCheckIntro;
    std::array<platform::Label, kSteps.size()> lblSteps;  // "lblStep1" … "lblStep7", in order
    platform::ProgressIndicator prgCheck;
    platform::Label lblCheckStatus;
    platform::Button btnCheckAgain;
    platform::Button btnPrintTestPage;
    platform::Button btnCopyReport;
    platform::Button btnCloseCheck;

    std::vector<std::pair<const char*, platform::Control*>> outlets();

    // Texts and spoken names, then the first check.
    void windowDidLoad();

    // Actions.
    void clickCheckAgain();
    void clickPrintTestPage();
    void clickCopyReport();
    void clickCloseCheck();

    // True while a check or a test page is under way.
    bool busy() const { return busy_; }
    // The text "Copy Report" copies: the steps, the program, the system and the masked settings.
    std::string report() const;
    // Waits for the worker to end (tests; the window itself never waits for it).
    void joinWorker();

  private:
    void startWorker(std::function<void(const platform::StopToken&)> work);
    void stopWorker();
    void post(const platform::StopToken& stop, std::function<void()> change);
    void showStep(const StepResult& result);
    void finished(const std::string& status);
    void setBusy(bool busy);
    CheckContext context() const;

    app::Services& services_;
    Places places_;
    std::vector<StepResult> results_;
    std::optional<std::string> testPage_;  // what the last test page ended with
    bool busy_ = false;
    platform::StopSource stop_;
    std::thread worker_;
};

// The operating system as a report names it: "Linux 6.1.0-18-amd64 x86_64".
std::string operatingSystem();

}  // namespace bx::check
