/*
 * Runs the printer check or a test page on one worker thread and shows the outcome in labels and a
 * report for the clipboard. A click copies the context, raises busy_ and starts the worker, which
 * touches no control itself: it posts closures to the UI queue, and these fill results_ and
 * testPage_ and update the labels. The last closure of a run clears busy_, which lets the next run
 * start. Setting a run's stop flag turns its queued closures into no-ops, so this has to come
 * before the window goes away.
 */
#include "check/printer_check_window.h"

#include <sys/utsname.h>

#include <ctime>

#include <fmt/format.h>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "platform/interface_list.h"
#include "platform/log.h"

namespace bx::check {

namespace t = app::text;

std::string operatingSystem() {
    struct utsname name {};
    if (uname(&name) != 0) return "?";
    return fmt::format("{} {} {}", name.sysname, name.release, name.machine);
}

PrinterCheckWindow::PrinterCheckWindow(app::Services& services, std::optional<Places> places)
    : services_(services),
      places_(places ? std::move(*places) : Places::forThisComputer(services.environment)) {
    btnCheckAgain.setAction([this] { clickCheckAgain(); });
    btnPrintTestPage.setAction([this] { clickPrintTestPage(); });
    btnCopyReport.setAction([this] { clickCopyReport(); });
    btnCloseCheck.setAction([this] { clickCloseCheck(); });
}

// Destroying a joinable std::thread ends the program, and both the worker and its queued closures
// hold this, so the run is stopped and joined first.
PrinterCheckWindow::~PrinterCheckWindow() {
    stopWorker();
}

std::vector<std::pair<const char*, platform::Control*>> PrinterCheckWindow::outlets() {
    static const char* const kStepNames[] = {"lblStep1", "lblStep2", "lblStep3", "lblStep4",
                                             "lblStep5", "lblStep6", "lblStep7"};
    // Adding a step to kSteps without a label name here fails the build instead of leaving a label
    // unconnected.
    static_assert(std::size(kStepNames) == kSteps.size());
    std::vector<std::pair<const char*, platform::Control*>> list = {
        {"lblCheckIntro", &lblCheckIntro}};
    for (std::size_t i = 0; i < lblSteps.size(); ++i)
        list.emplace_back(kStepNames[i], &lblSteps[i]);
    list.insert(list.end(), {{"prgCheck", &prgCheck},
                             {"lblCheckStatus", &lblCheckStatus},
                             {"btnCheckAgain", &btnCheckAgain},
                             {"btnPrintTestPage", &btnPrintTestPage},
                             {"btnCopyReport", &btnCopyReport},
                             {"btnCloseCheck", &btnCloseCheck}});
    return list;
}

// The stop token is left at its default, and each worker sets its own. The print system and the
// interface list go in as plain pointers, so they must outlive the worker.
CheckContext PrinterCheckWindow::context() const {
    CheckContext context;
    context.environment = services_.environment;
    context.strings = services_.strings;
    context.printSystem = services_.printSystem;
    context.interfaces = services_.interfaces;
    context.places = places_;
    return context;
}

void PrinterCheckWindow::windowDidLoad() {
    window.setTitle(services_.text(t::CheckWindowTitle));
    lblCheckIntro.setText(services_.text(t::CheckWindowIntro));
    // Labels speak their text, which begins with the step's name.
    prgCheck.setAccessibilityLabel(services_.text(t::CheckWindowRunning));
    btnCheckAgain.setTitle(services_.text(t::CheckWindowCheckAgain));
    btnPrintTestPage.setTitle(services_.text(t::CheckWindowTestPage));
    btnCopyReport.setTitle(services_.text(t::CheckWindowCopyReport));
    btnCloseCheck.setTitle(services_.text(t::CheckWindowClose));
    // The spoken names are read back from the titles, so this loop has to follow the setTitle
    // calls.
    for (auto* button : {&btnCheckAgain, &btnPrintTestPage, &btnCopyReport, &btnCloseCheck}) {
        button->setAccessibilityLabel(button->title());
    }
    window.setDefaultButton(&btnCloseCheck);
    clickCheckAgain();
}

void PrinterCheckWindow::setBusy(bool busy) {
    busy_ = busy;
    if (busy) {
        prgCheck.startAnimation();
    } else {
        prgCheck.stopAnimation();
    }
    prgCheck.setHidden(!busy);
    btnCheckAgain.setEnabled(!busy);
    btnPrintTestPage.setEnabled(!busy);
    // Copying needs at least one result. After a test page the results of the earlier check are
    // still there, so the button comes back. Close is left alone here, so a run can be ended
    // midway.
    btnCopyReport.setEnabled(!busy && !results_.empty());
}

void PrinterCheckWindow::showStep(const StepResult& result) {
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        // The label is found by the step's id, not by counting arrivals, so the row is right
        // whatever came before.
        if (kSteps[i].id != result.id) continue;
        lblSteps[i].setText(reportLine(result, services_.strings));
        lblSteps[i].setTextColour(platform::TextColour::Standard);
    }
}

// Must be a run's last posted change: once busy_ is false a click may start a new worker, and
// setBusy reads results_, which has to be filled by then.
void PrinterCheckWindow::finished(const std::string& status) {
    lblCheckStatus.setText(status);
    setBusy(false);
}

void PrinterCheckWindow::clickCheckAgain() {
    if (busy_) return;
    results_.clear();
    // An earlier test page belongs to the earlier check, so the new report must not carry it.
    testPage_.reset();
    // Every step waits in grey until it has run.
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        lblSteps[i].setText(app::filledText(
            services_.text(t::CheckLine),
            {"", services_.text(kSteps[i].titleKey), services_.text(t::CheckWindowWaiting)}));
        lblSteps[i].setTextColour(platform::TextColour::Disabled);
    }
    lblCheckStatus.setText(services_.text(t::CheckWindowRunning));
    setBusy(true);
    CheckContext checkContext = context();
    startWorker([this, checkContext](const platform::StopToken& stop) mutable {
        checkContext.stop = stop;
        PrinterCheck check(std::move(checkContext));
        const auto results = check.runAll([&](const StepResult& result) {
            // The result is captured by value because the closure runs later, when the reference
            // may be gone. The report's step order relies on the queue running closures in the
            // order they were posted.
            post(stop, [this, result] {
                results_.push_back(result);
                showStep(result);
            });
        });
        post(stop, [this, passed = allPassed(results)] {
            finished(services_.text(passed ? t::CheckSummaryPassed : t::CheckSummaryFailed));
        });
    });
}

void PrinterCheckWindow::clickPrintTestPage() {
    if (busy_) return;
    lblCheckStatus.setText(app::filledText(services_.text(t::TestPagePrinting),
                                           std::to_string(kTestPageTimeout.count())));
    setBusy(true);
    CheckContext checkContext = context();
    startWorker([this, checkContext](const platform::StopToken& stop) mutable {
        checkContext.stop = stop;
        const TestPageResult result =
            printTestPage(checkContext, kTestPageTimeout, std::chrono::milliseconds(250), stop);
        post(stop, [this, detail = result.detail] {
            testPage_ = detail;
            finished(detail);
        });
    });
}

// Reads results_ and testPage_ without a lock, so call it on the UI thread, where the posted
// closures change them.
std::string PrinterCheckWindow::report() const {
    const platform::Bundle& bundle = services_.environment.bundle;
    std::string text = services_.text(t::ReportTitle) + "\n";
    text += app::filledText(services_.text(t::ReportProgram),
                            {services_.text(app::editionSwitch(services_.edition).aboutNameKey),
                             bundle.shortVersionString().value_or("?")}) +
            "\n";
    text += app::filledText(services_.text(t::ReportSystem), operatingSystem()) + "\n";
    const std::time_t now = std::time(nullptr);
    // With a four-digit year the format gives 25 characters (10 + 1 + 8 + 1 + 5), so 64 leaves
    // ample room.
    char when[64] = {};
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", std::localtime(&now));
    text += app::filledText(services_.text(t::ReportTime), when) + "\n\n";
    text += textReport(results_, services_.strings);
    if (testPage_) {
        text += app::filledText(services_.text(t::ReportTestPage), *testPage_) + "\n";
    }
    text += "\n";
    // The copy the print-server step used: the user's, else the computer's.
    bool shown = false;
    // The first copy that can be read wins. It is read anew for each report, so it shows the
    // settings as they are at that moment.
    for (const std::string& path : {places_.userPreferences, places_.systemPreferences}) {
        if (auto settings = platform::readUsersStringDictionary(path)) {
            text += app::filledText(services_.text(t::ReportSettings), path) + "\n";
            text += maskedSettings(*settings, services_.strings);
            shown = true;
            break;
        }
    }
    if (!shown) text += services_.text(t::ReportNoSettings) + "\n";
    return text;
}

void PrinterCheckWindow::clickCopyReport() {
    if (results_.empty() || !services_.clipboard) return;
    if (services_.clipboard->setText(report())) {
        lblCheckStatus.setText(services_.text(t::CheckWindowReportCopied));
    }
}

void PrinterCheckWindow::clickCloseCheck() {
    stopWorker();
    window.close();
}

void PrinterCheckWindow::startWorker(std::function<void(const platform::StopToken&)> work) {
    // Assigning to a joinable std::thread ends the program, so even a finished worker has to be
    // joined here.
    if (worker_.joinable()) worker_.join();  // it has ended: busy_ was cleared by its last post
    // A stop request stays set, so each run gets a new source.
    stop_ = platform::StopSource();
    worker_ = std::thread([work = std::move(work), stop = stop_.token()] { work(stop); });
}

void PrinterCheckWindow::stopWorker() {
    // The request comes before the join; the other way round, closing would wait for the whole
    // run.
    stop_.requestStop();
    if (worker_.joinable()) worker_.join();
}

// Unlike stopWorker, this lets the work run to its end. Its posted changes still need the UI queue
// to run them.
void PrinterCheckWindow::joinWorker() {
    if (worker_.joinable()) worker_.join();
}

void PrinterCheckWindow::post(const platform::StopToken& stop, std::function<void()> change) {
    // The window ends its worker before it goes away, on this same thread, and stops it first:
    // a change posted before then finds the stop and does nothing.
    services_.uiQueue->post([stop, change = std::move(change)] {
        // The flag is tested when the change runs, not when it is posted, which also covers
        // changes already queued at the stop.
        if (!stop.stopRequested()) change();
    });
}

}  // namespace bx::check
