// The "Check the Printer…" window through its control models: the check runs on a worker, each
// step shows as the UI thread takes what it posted, and the report is ready for a support ticket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/text_keys.h"
#include "check/printer_check_window.h"
#include "platform/property_list.h"
#include "settings/secret_keys.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::check {
namespace {

namespace t = app::text;
using ::testing::HasSubstr;
using ::testing::Not;

// FakeServices supplies the services handed to the window, along with the printing system, the
// clipboard and the queue that stands for the UI thread. Nothing the worker posts reaches the
// controls until a test calls queue.drain(), so the tests decide when the labels change.
class PrinterCheckWindowTest : public ::testing::Test, protected test::FakeServices {
  protected:
    // The environment and its resources have to be in place before the strings are loaded from the
    // bundle. The Info.plist written here is where the version "2.3.4" in the report comes from.
    void SetUp() override {
        env.copyResource("en.lproj");
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {"en"});
        test::writeFile(env.environment().bundle.bundlePath() / "Contents" / "Info.plist",
                        platform::toXmlPropertyList({{"CFBundleShortVersionString", "2.3.4"}}));
        // Holds one plain value and two secret ones, so a report has something to show and
        // something to mask.
        ASSERT_TRUE(
            platform::writeXmlPropertyListAtomically(
                env.installedPreferencesPath(),
                {{"ServerName", "print.example.com"}, {"UID", "918273"}, {"Password", "secret-pw"}})
                .ok);
        // One idle queue of ours that is also the default. The printing system therefore answers,
        // while the backend folder named below is never created and its step fails, giving the
        // tests both outcomes.
        printSystem.queueList = {
            {"Bexomer_PDF", "lintora:/", platform::PrintQueue::State::Idle, true, "", {}}};
        printSystem.defaultName = "Bexomer_PDF";
        places.backendFolder = (env.root() / "backend").string();
        places.spoolFolder = (env.root() / "spool").string();
        places.stateFolder = (env.root() / "state").string();
        places.userPreferences = env.installedPreferencesPath().string();
        places.systemPreferences = (env.root() / "system.plist").string();
        places.backendUser = "root";
    }
    std::string text(const char* key) const { return services.strings.localizedString(key, ""); }

    test::TestEnvironment env;
    Places places;
};

// Relies on the queue to avoid a race: the worker may already be done when the first expectations
// run, but its posts aren't applied before drain(), so each label still waits.
TEST_F(PrinterCheckWindowTest, StepsShowAsTheWorkerPostsThemAndTheButtonsWaitForTheEnd) {
    PrinterCheckWindow window(services, places);
    window.windowDidLoad();
    EXPECT_EQ(window.window.title(), "Check the Printer");
    // Before the UI thread has taken anything, every step waits, in grey, and only Close acts.
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        EXPECT_EQ(window.lblSteps[i].text(),
                  "  " + text(kSteps[i].titleKey) + ": " + text(t::CheckWindowWaiting));
        EXPECT_EQ(window.lblSteps[i].textColour(), platform::TextColour::Disabled);
    }
    EXPECT_TRUE(window.busy());
    EXPECT_TRUE(window.prgCheck.animating());
    EXPECT_FALSE(window.btnCheckAgain.enabled());
    EXPECT_FALSE(window.btnPrintTestPage.enabled());
    EXPECT_FALSE(window.btnCopyReport.enabled());
    EXPECT_TRUE(window.btnCloseCheck.enabled());

    // The join must come before drain(). Then everything the worker posts is already in the queue,
    // and one drain applies all of it; the other way round, late posts would be left behind.
    window.joinWorker();
    queue.drain();
    EXPECT_FALSE(window.busy());
    EXPECT_FALSE(window.prgCheck.animating());
    EXPECT_EQ(window.lblSteps[0].text(), "[OK]  Print system: The printing system (CUPS) answers.");
    EXPECT_EQ(window.lblSteps[0].textColour(), platform::TextColour::Standard);
    EXPECT_THAT(window.lblSteps[2].text(), ::testing::StartsWith("[FAILED]  Driver backend: "));
    // A single failed step is enough for the failed summary, even though the first step passed.
    EXPECT_EQ(window.lblCheckStatus.text(), text(t::CheckSummaryFailed));
    // The buttons come back after a failed check as well, since that is when a report or another
    // run is wanted.
    EXPECT_TRUE(window.btnCheckAgain.enabled());
    EXPECT_TRUE(window.btnPrintTestPage.enabled());
    EXPECT_TRUE(window.btnCopyReport.enabled());
}

TEST_F(PrinterCheckWindowTest, TheReportCarriesVersionSystemStepsAndMaskedSettings) {
    PrinterCheckWindow window(services, places);
    window.windowDidLoad();
    window.joinWorker();
    queue.drain();
    window.btnCopyReport.userClick();
    // ASSERT, because front() on an empty list would be undefined.
    ASSERT_EQ(clipboard.copied.size(), 1u);
    const std::string& report = clipboard.copied.front();
    EXPECT_THAT(report, HasSubstr("Program: Bexomer Printer Setup 2.3.4\n"));
    EXPECT_THAT(report, HasSubstr("Operating system: " + operatingSystem() + "\n"));
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        // Takes the expected lines from the labels, so the report must say for each step exactly
        // what the window shows.
        EXPECT_THAT(report, HasSubstr(window.lblSteps[i].text() + "\n"));
    }
    EXPECT_THAT(report, HasSubstr("ServerName = print.example.com\n"));
    EXPECT_THAT(report, HasSubstr("UID = (set, not shown)\n"));
    // Looks for the bare values anywhere in the report, not just on the masked settings lines, so
    // a step's text can't carry them either.
    EXPECT_THAT(report, Not(HasSubstr("918273")));
    EXPECT_THAT(report, Not(HasSubstr("secret-pw")));
    EXPECT_EQ(window.lblCheckStatus.text(), text(t::CheckWindowReportCopied));
}

// The report masks every secret of the one list, whatever else the copy holds.
TEST_F(PrinterCheckWindowTest, TheReportMasksEverySecret) {
    // Replaces the copy SetUp wrote, with one entry for each key in the list of secrets.
    platform::OrderedStringDictionary entries = {{"ServerName", "print.example.com"}};
    for (std::string_view secret : settings::kSecretKeys) {
        entries.emplace_back(std::string(secret), "Zq7-" + std::string(secret) + "-41");
    }
    ASSERT_TRUE(
        platform::writeXmlPropertyListAtomically(env.installedPreferencesPath(), entries).ok);
    PrinterCheckWindow window(services, places);
    window.windowDidLoad();
    window.joinWorker();
    queue.drain();
    const std::string report = window.report();
    for (std::string_view secret : settings::kSecretKeys) {
        EXPECT_THAT(report, HasSubstr(std::string(secret) + " = " + text(t::CheckValueMasked)));
        // Leaves off the closing "-41", so a value that was cut short at its end would still be
        // found.
        EXPECT_THAT(report, Not(HasSubstr("Zq7-" + std::string(secret))));
    }
}

// Root reporting on a user's printing (sudo) shows nothing of a file only root may read that a
// link of the user's in place of the user's copy leads to: the computer's copy is shown instead.
TEST_F(PrinterCheckWindowTest, TheReportShowsNothingALinkOfTheUsersLeadsRootTo) {
    if (geteuid() != 0) GTEST_SKIP() << "the user's links are refused only when root reads";
    constexpr uid_t kUser = 65534;
    const auto rootOnly = env.root() / "root-only.plist";
    ASSERT_TRUE(platform::writeXmlPropertyListAtomically(
                    rootOnly, {{"ServerName", "hidden.example"}, {"CorpName", "Hidden Corp"}}, 0600)
                    .ok);
    // Holds a name that occurs nowhere else, so its presence in the report proves which copy was
    // shown.
    ASSERT_TRUE(platform::writeXmlPropertyListAtomically(places.systemPreferences,
                                                         {{"ServerName", "computer.example"}})
                    .ok);
    const std::filesystem::path userCopy = env.installedPreferencesPath();
    // SetUp has already written a real file here, and create_symlink fails if the path exists.
    std::filesystem::remove(userCopy);
    std::filesystem::create_symlink(rootOnly, userCopy);
    // Changes the owner of the link itself; chown would follow it and hand the root-only file to
    // the user.
    ASSERT_EQ(lchown(userCopy.c_str(), kUser, kUser), 0);
    const std::filesystem::path home = env.environment().homeDirectory;
    // The folders from the copy's parent up to the home folder become the user's, as they would be
    // on a real account. The loop counts on the copy lying below the home folder.
    for (auto p = userCopy.parent_path(); p != home.parent_path(); p = p.parent_path()) {
        ASSERT_EQ(chown(p.c_str(), kUser, kUser), 0) << p;
    }
    PrinterCheckWindow window(services, places);
    window.windowDidLoad();
    window.joinWorker();
    queue.drain();
    const std::string report = window.report();
    // Both values of the linked file are ruled out, the server's name and the company's, so a part
    // of it can't slip through unnoticed.
    EXPECT_THAT(report, Not(HasSubstr("hidden.example")));
    EXPECT_THAT(report, Not(HasSubstr("Hidden Corp")));
    EXPECT_THAT(report, HasSubstr("ServerName = computer.example\n"));
}

TEST_F(PrinterCheckWindowTest, ClosingDuringTheCheckLeavesWhatItPostedUntouched) {
    PrinterCheckWindow window(services, places);
    window.windowDidLoad();
    // Closing joins the worker, but posts it made before that can still be in the queue.
    window.btnCloseCheck.userClick();  // stops the worker and waits for it
    EXPECT_FALSE(window.window.visible());
    // Runs those leftover posts after the window was closed. They must neither change a label nor
    // fail, which is why each step still shows as waiting.
    queue.drain();
    for (const auto& label : window.lblSteps) {
        EXPECT_THAT(label.text(), HasSubstr(text(t::CheckWindowWaiting)));
    }
    EXPECT_TRUE(clipboard.copied.empty());
}

TEST_F(PrinterCheckWindowTest, ATestPageThatCannotBePrintedSaysWhereItStopped) {
    PrinterCheckWindow window(services, places);
    window.windowDidLoad();
    window.joinWorker();
    queue.drain();
    // Starts a second worker on the same window, so the first must be joined and its posts drained
    // beforehand. The window is busy as soon as the click returns.
    window.btnPrintTestPage.userClick();
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.lblCheckStatus.text(),
              "Printing a test page and waiting until it arrives (at most 60 seconds)…");
    // The same join and drain as for the check: the result reaches the status line only once the
    // posts have been taken.
    window.joinWorker();
    queue.drain();
    EXPECT_FALSE(window.busy());
    // The reason in brackets is the error the scripted printing system gives here, as this test
    // sets up no successful print job.
    EXPECT_EQ(window.lblCheckStatus.text(),
              "The print queue “Bexomer_PDF” didn’t accept the test page "
              "(client-error-not-possible). Run the printer check to see why.");
    window.btnCopyReport.userClick();
    ASSERT_EQ(clipboard.copied.size(), 1u);
    // The window keeps the outcome of the test page, and a report copied afterwards carries it
    // along with the steps.
    EXPECT_THAT(clipboard.copied.front(), HasSubstr("Test page: The print queue “Bexomer_PDF”"));
}

}  // namespace
}  // namespace bx::check
