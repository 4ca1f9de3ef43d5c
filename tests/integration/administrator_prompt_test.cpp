// The installer's Install and the settings edition's OK run as an ordinary user, through the real
// pkexec and polkit, with the bundle's real scripts, the real temporary file, /Library and the
// system's CUPS: what a user who is not root gets, allowed or refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "platform/child_process.h"
#include "platform/property_list.h"
#include "support/as_user_fixture_linux.h"
#include "support/processes.h"

namespace bx::test {
namespace {

namespace t = app::text;
constexpr auto npos = std::string::npos;

// Reads every process's command line, as any local user can, over and over while a run goes on:
// which ones held a given text, and whether one named a given script (so that the watch is known
// to have seen the run at all).
class ProcessListWatch {
  public:
    ProcessListWatch(std::string secret, std::string script)
        : secret_(std::move(secret)), script_(std::move(script)), thread_([this] { watch(); }) {}
    ~ProcessListWatch() { stop(); }

    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool sawScript() const { return sawScript_; }
    std::set<std::string> linesWithSecret() const { return withSecret_; }

  private:
    // Read with read(2): a stream's buffer throws when the process has gone meanwhile (ESRCH).
    static std::string commandLineOf(const std::filesystem::path& process) {
        std::string line;
        const int fd = open((process / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return line;
        char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
            line.append(buffer, static_cast<std::size_t>(got));
        }
        close(fd);
        return line;
    }

    void watch() {
        while (!stopping_) {
            // Processes come and go while the folder is read: nothing here may throw.
            std::error_code error;
            for (std::filesystem::directory_iterator entry("/proc", error), end;
                 !error && entry != end; entry.increment(error)) {
                const std::string line = commandLineOf(entry->path());
                std::string shown = line;
                for (char& c : shown) {
                    if (c == '\0') c = ' ';
                }
                if (shown.find(script_) != std::string::npos) sawScript_ = true;
                if (shown.find(secret_) != std::string::npos) withSecret_.insert(shown);
            }
        }
    }

    const std::string secret_;
    const std::string script_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> sawScript_ = false;
    std::set<std::string> withSecret_;  // read only after stop()
    std::thread thread_;
};

class AdministratorPromptInstallTest : public AsUserTest {
  protected:
    void SetUp() override { setUpMachine({.cups = true}); }
};

class AdministratorPromptSaveTest : public AsUserTest {
  protected:
    void SetUp() override { setUpMachine({}); }
};

TEST_F(AdministratorPromptInstallTest, InstallCreatesTheDefaultQueueAndPutsThePreferencesInPlace) {
    ASSERT_EQ(rule.set(PolkitVerdict::Allow).value_or(""), "");
    // Another user's folder at the name the written file once had in /tmp blocks nothing: the
    // program writes into a folder of its own.
    std::filesystem::create_directories(writtenPath() / "in the way");
    ASSERT_EQ(lchown(writtenPath().c_str(), 65534, 65534), 0);
    // The print user ID of the initial configuration is the server's "UserPincode": no command
    // line of the run shows it, while the install script is running as root.
    ProcessListWatch watch("10001", "InstallPkg.sh");
    auto run = runDriver({"install"});
    watch.stop();
    EXPECT_TRUE(watch.sawScript());
    EXPECT_THAT(watch.linesWithSecret(), ::testing::IsEmpty());
    ASSERT_FALSE(run.report.is_null()) << run.whatHappened();
    ASSERT_TRUE(run.report.contains("install")) << run.report.dump() << run.log();
    EXPECT_EQ(run.report["install"]["finished"], true) << run.log();
    EXPECT_EQ(run.report["install"]["status"], text(t::InforInstallSuccess)) << run.log();
    EXPECT_TRUE(run.report["alerts"].empty()) << run.report.dump();
    EXPECT_NE(run.log().find("scriptCommand=do shell script \"/bin/bash '///"), npos) << run.log();
    EXPECT_EQ(run.log().find("ScriptErrorNumber"), npos) << run.log();

    // The queue prints through the driver and is the user's default printer: an ordinary user
    // may not change the system's, so the default-printer script sets the user's own.
    const std::string queue = "Bexomer_Test_PDF";
    EXPECT_THAT(SystemPrinters::queues(), ::testing::Contains(queue));
    EXPECT_NE(test::runInTestEnvironment({"/usr/bin/lpstat", "-v", queue})
                  .standardOutput.find("device for " + queue + ": lintora:/"),
              npos);
    EXPECT_EQ(SystemPrinters::defaultPrinter(&user), queue);

    // The preferences the setup window wrote, in both places: the user's copy is the user's,
    // the system's root's, neither readable by others; the temporary file is gone.
    ASSERT_TRUE(exists(systemCopyPath())) << run.log();
    ASSERT_TRUE(exists(userCopyPath())) << run.log();
    EXPECT_EQ(ownerOf(systemCopyPath()), 0u);
    EXPECT_EQ(modeOf(systemCopyPath()), 0600u);
    EXPECT_EQ(ownerOf(userCopyPath()), user.uid());
    EXPECT_EQ(modeOf(userCopyPath()), 0600u);
    EXPECT_EQ(readFile(userCopyPath()), readFile(systemCopyPath()));
    auto installed = platform::readStringDictionary(userCopyPath());
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->at("PrinterDescription"), kPrinterName);
    EXPECT_EQ(installed->at("UID"), "10001");
    EXPECT_THAT(saveFoldersLeft(), ::testing::IsEmpty());
    EXPECT_TRUE(std::filesystem::is_directory(writtenPath() / "in the way"));
    // The ID the queue's driver reads, taken from those preferences.
    EXPECT_EQ(readFile("/var/lib/bexomer/print-user-id"), "10001\n");
    EXPECT_EQ(modeOf("/var/lib/bexomer/print-user-id"), 0600u);

    // The same user takes the printer off again through the same prompt: nothing of ours is
    // left, and the user's default names no queue that is gone.
    auto removal = runDriver({"uninstall"});
    ASSERT_FALSE(removal.report.is_null()) << removal.whatHappened();
    EXPECT_EQ(removal.report["status"], 0) << removal.log();
    const std::string said = removal.report["out"];
    EXPECT_NE(said.find(app::filledText(text(t::CliRemovedQueue), queue)), npos) << said;
    EXPECT_NE(said.find(text(t::CliRemovedUserPreferences)), npos) << said;
    EXPECT_TRUE(said.ends_with("\nchanged\n")) << said;
    EXPECT_THAT(SystemPrinters::queues(), ::testing::Not(::testing::Contains(queue)));
    EXPECT_NE(SystemPrinters::defaultPrinter(&user), queue);
    EXPECT_FALSE(exists(systemCopyPath()));
    EXPECT_FALSE(exists(userCopyPath()));
    EXPECT_FALSE(exists("/var/lib/bexomer"));
    EXPECT_FALSE(exists("/usr/lib/cups/backend/lintora"));
}

// OK saves both copies when polkit allows it; refused, or asked with no agent to ask, the copy
// fails as not authorised: logged with its number, the user told why, the window kept and both
// copies left as they were.
TEST_F(AdministratorPromptSaveTest, SettingsOkSavesBothCopiesOnlyWhenPolkitAllows) {
    struct Case {
        const char* name;
        PolkitVerdict verdict;
        const char* printUserID;
        bool saved;
    } cases[] = {
        {"allowed", PolkitVerdict::Allow, "20001", true},
        {"denied", PolkitVerdict::Deny, "20002", false},
        {"asked, with no agent", PolkitVerdict::Ask, "20003", false},
    };
    // Another user's file at the name the written file once had in /tmp blocks nothing.
    writeFile(writtenPath(), "planted\n");
    ASSERT_EQ(lchown(writtenPath().c_str(), 65534, 65534), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rule.set(c.verdict).value_or(""), "");
        const std::string systemBefore = readFile(systemCopyPath());
        const std::string userBefore = readFile(userCopyPath());

        auto run = runDriver({"ok", c.printUserID});
        ASSERT_FALSE(run.report.is_null()) << run.whatHappened();
        const auto& alerts = run.report["alerts"];
        if (c.saved) {
            EXPECT_EQ(run.report["terminated"], true) << run.log();
            EXPECT_TRUE(alerts.empty()) << alerts.dump();
            EXPECT_NE(run.log().find("[saveDingUIDToConfigPlist] Succeeded to copy file"), npos)
                << run.log();
            EXPECT_EQ(ownerOf(systemCopyPath()), 0u);
            EXPECT_EQ(modeOf(systemCopyPath()), 0600u);
            EXPECT_EQ(ownerOf(userCopyPath()), user.uid());
            EXPECT_EQ(modeOf(userCopyPath()), 0600u);
            EXPECT_EQ(readFile(userCopyPath()), readFile(systemCopyPath()));
            auto installed = platform::readStringDictionary(userCopyPath());
            ASSERT_TRUE(installed.has_value());
            EXPECT_EQ(installed->at("UID"), c.printUserID);
        } else {
            EXPECT_EQ(run.report["terminated"], false);
            EXPECT_EQ(run.report["windowVisible"], true);
            ASSERT_EQ(alerts.size(), 1u) << run.log();
            EXPECT_EQ(alerts[0]["style"], "warning");
            EXPECT_EQ(alerts[0]["messageText"], text(t::SaveFailedTitle));
            EXPECT_EQ(alerts[0]["informativeText"], text(t::SaveFailedNoRights));
            EXPECT_NE(run.log().find("ScriptErrorNumber = \"-60005\""), npos) << run.log();
            EXPECT_NE(run.log().find("[saveDingUIDToConfigPlist] Failed to copy file"), npos);
            EXPECT_EQ(readFile(systemCopyPath()), systemBefore);
            EXPECT_EQ(readFile(userCopyPath()), userBefore);
        }
        // Taken by the copy script, or removed by the program after the failed copy: the proxy
        // password does not linger.
        EXPECT_THAT(saveFoldersLeft(), ::testing::IsEmpty());
    }
    EXPECT_EQ(readFile(writtenPath()), "planted\n");
}

}  // namespace
}  // namespace bx::test
