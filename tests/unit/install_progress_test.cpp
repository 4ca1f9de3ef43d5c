/*
 * Drives the install progress view through its controls while a scripted fake answers for the
 * shell scripts. Opening a view sets its inputs and calls the two appearance hooks, which start
 * the run on a worker; the updates that worker posts reach the controls when the test drains the
 * queue on its own thread. The cases then check the message, the progress indicator, the Finish
 * button and which scripts ran, and with what text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/text_keys.h"
#include "install/install_progress.h"
#include "platform/log.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::install {
namespace {

using test::FakeScriptHost;

class InstallProgressTest : public ::testing::Test, protected test::FakeServices {
  protected:
    InstallProgressTest() { services.environment = env.environment(); }

    ViewController2& open(const std::string& printerName, const std::string& userID) {
        view = std::make_unique<ViewController2>(services);
        view->setValueForKey("printerName", printerName);
        view->setValueForKey("userID", userID);
        view->viewDidLoad();
        view->viewDidAppear();
        return *view;
    }

    // Runs the UI thread's side until the install run has shown its outcome.
    void waitForOutcome() {
        // Gives up after 2000 rounds, about 10 seconds when each finds the queue empty and sleeps
        // 5 ms; a hung run then fails the test instead of blocking it. A round that did drain
        // something goes straight on to the next check.
        for (int i = 0; i < 2000 && !view->installFinished(); ++i) {
            if (queue.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A fatal assertion leaves only this helper, so a caller still goes on to its own checks
        // after a timeout.
        ASSERT_TRUE(view->installFinished());
    }

    test::TestEnvironment env;
    std::unique_ptr<ViewController2> view;
};

TEST_F(InstallProgressTest, ShowsInstallingUntilTheRunEnds) {
    // Hold the install script until the test has looked at the installing state.
    std::mutex gate;
    // Taken before the view opens: the worker blocks on it inside the fake's answer, so the run
    // cannot end while the installing state is checked. Unlocking has to come before
    // waitForOutcome, which would otherwise wait out its whole limit.
    gate.lock();
    scripts.answerWith([&](const std::string&) {
        std::lock_guard wait(gate);
        return platform::ScriptOutcome{std::string(), std::nullopt};
    });
    auto& progress = open("Office PDF", "10001");
    EXPECT_EQ(progress.window.title(), "DED Ozazo Devaze");
    EXPECT_EQ(progress.lblInstallInfor.text(), app::text::InforInstallingDriver);
    EXPECT_TRUE(progress.installProgress.animating());
    EXPECT_FALSE(progress.buttonFinish.enabled());
    EXPECT_EQ(progress.buttonFinish.title(), app::text::TitlButtonFinish);
    gate.unlock();
    waitForOutcome();
    EXPECT_EQ(progress.lblInstallInfor.text(), app::text::InforInstallSuccess);
    EXPECT_FALSE(progress.installProgress.animating());
    EXPECT_TRUE(progress.installProgress.hidden());
    EXPECT_TRUE(progress.buttonFinish.enabled());

    progress.buttonFinish.userClick();
    EXPECT_TRUE(application.terminated());
}

TEST_F(InstallProgressTest, OutcomeFollowsTheInstallScriptOnly) {
    struct Case {
        const char* name;
        bool installFails;
        bool defaultFails;
        const char* shown;
        std::size_t defaultRuns;
    } cases[] = {
        {"success", false, false, app::text::InforInstallSuccess, 1},
        {"default printer fails", false, true, app::text::InforInstallSuccess, 1},
        {"install fails", true, false, "InforInstallFail\nInforInstallFailBecause", 0},
    };
    for (const auto& c : cases) {
        FakeScriptHost host;
        services.scripts = &host;
        host.answerWith([&](const std::string& source) {
            // Any script other than the install one takes the default printer's setting, so each
            // case can fail the two steps separately.
            bool install = source.find("InstallPkg.sh") != std::string::npos;
            if ((install && c.installFails) || (!install && c.defaultFails)) {
                return FakeScriptHost::failed(1, "script failed");
            }
            return platform::ScriptOutcome{std::string(), std::nullopt};
        });
        platform::LogCapture log;
        auto& progress = open("Office PDF", "10001");
        waitForOutcome();
        EXPECT_EQ(progress.lblInstallInfor.text(), c.shown) << c.name;
        EXPECT_EQ(host.runsOf("setDefalutPrinter.sh"), c.defaultRuns) << c.name;
        EXPECT_TRUE(progress.buttonFinish.enabled()) << c.name;
        // Destroyed while this round's host and log capture still exist, because the view's worker
        // runs its scripts through that host.
        view.reset();
    }
}

TEST_F(InstallProgressTest, CancelledPromptEndsFailedWithFinishEnabled) {
    scripts.answerWith([](const std::string&) {
        return FakeScriptHost::failed(126, "The administrator prompt was dismissed.");
    });
    platform::LogCapture log;
    auto& progress = open("Office PDF", "10001");
    waitForOutcome();
    EXPECT_EQ(progress.lblInstallInfor.text(), "InforInstallFail\nInforInstallFailBecause");
    EXPECT_TRUE(progress.installProgress.hidden());
    EXPECT_TRUE(progress.buttonFinish.enabled());
    EXPECT_EQ(scripts.runsOf("setDefalutPrinter.sh"), 0u);
}

TEST_F(InstallProgressTest, HandsTheNamesToTheScriptAndRunsOnlyOnce) {
    auto& progress = open("", "10001");
    // open already called viewDidAppear once; with these two calls and one more after the outcome,
    // four calls must still give a single run of the install script.
    progress.viewDidAppear();
    progress.viewDidAppear();
    waitForOutcome();
    progress.viewDidAppear();
    queue.drain();
    EXPECT_EQ(scripts.runsOf("InstallPkg.sh"), 1u);
    const auto sources = scripts.sources();
    ASSERT_FALSE(sources.empty());
    // An empty printer name stays an empty argument; the URI follows it, then the key the
    // script reads the user ID from, never the ID itself.
    EXPECT_NE(sources[0].find("'' 'lintora:/' UID '"), std::string::npos) << sources[0];
    EXPECT_EQ(sources[0].find("10001"), std::string::npos) << sources[0];
    EXPECT_EQ(sources[0].find("(null)"), std::string::npos);
}

TEST_F(InstallProgressTest, ViewClosedDuringTheRunIsLeftAlone) {
    open("Office PDF", "10001");
    view.reset();  // joins the worker; its posted updates find no view
    EXPECT_NO_FATAL_FAILURE(queue.drain());
}

}  // namespace
}  // namespace bx::install
