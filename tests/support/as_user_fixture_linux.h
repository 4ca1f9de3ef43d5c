#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/property_list.h"
#include "platform/string_table.h"
#include "print_server_double.h"
#include "support/as_user_linux.h"
#include "support/test_environment.h"

namespace bx::test {

// The programs' code run as an ordinary user through the real pkexec: the system's bus, polkitd
// (and CUPS) running, a test user, a polkit rule for that user, and the test driver copied into
// a bundle of the test's with the real scripts, its form pointed at a print-server double. The
// machine's preferences files are set aside meanwhile and put back afterwards.
class AsUserTest : public ::testing::Test {
  protected:
    static constexpr const char* kPreferencesName = "com.selbo.Bexomer.plist";
    static constexpr const char* kPrinterName = "Bexomer Test PDF";

    // The tests that need the print queues ask for CUPS, the window's for the display.
    struct Needs {
        bool cups = false;
        bool display = false;
    };

    void setUpMachine(Needs needs) {
        if (geteuid() != 0) GTEST_SKIP() << "making a user and a polkit rule needs root";
        std::vector<const char*> programs = {"/usr/bin/pkexec",      "/usr/lib/polkit-1/polkitd",
                                             "/usr/bin/dbus-daemon", "/usr/bin/dbus-send",
                                             "/usr/bin/setpriv",     "/usr/sbin/useradd"};
        if (needs.cups) programs.insert(programs.end(), {"/usr/sbin/cupsd", "/usr/bin/lpstat"});
        if (needs.display) programs.push_back("/usr/bin/xhost");
        for (const char* program : programs) {
            ASSERT_TRUE(std::filesystem::exists(program))
                << program << " is missing: run scripts/install-deps.sh";
        }
        ASSERT_EQ(failure(services.start(needs.cups)), "");
        ASSERT_EQ(failure(user.create()), "");
        if (needs.cups) printers.emplace();
        // What the copy and the install put in place; the user's copy goes with the user.
        std::vector<std::filesystem::path> touched = {writtenPath(), systemCopyPath()};
        if (needs.cups) {
            touched.insert(touched.end(), {"/var/lib/bexomer", "/var/spool/lintora",
                                           "/usr/lib/cups/backend/lintora"});
        }
        for (const auto& path : touched) ASSERT_EQ(failure(aside.add(path)), "");
        if (needs.display) {
            display.emplace(user);
            ASSERT_EQ(failure(display->grant()), "");
        }
        makeBundle();
        ASSERT_TRUE(server.start()) << server.error();
        env.setInitialConfiguration({{"PrinterDescription", kPrinterName},
                                     {"ServerName", "127.0.0.1"},
                                     {"ServerPort", std::to_string(server.port())},
                                     {"UseHttps", "0"},
                                     {"UseProxy", "0"},
                                     {"UID", "10001"}});
    }

    // The driver, as the test user, with the display of this process when there is one.
    struct DriverRun {
        platform::ChildProcessResult process;
        nlohmann::json report;  // null when it printed none
        std::string log() const { return process.standardError; }
        // For a failure's message: how it ended and all it wrote.
        std::string whatHappened() const {
            return (process.exited ? "exit status " + std::to_string(process.exitStatus)
                                   : "signal " + std::to_string(process.signal)) +
                   (process.started ? "" : " (not started: " + process.startError + ")") +
                   "\nstdout: " + process.standardOutput + "\nstderr: " + process.standardError;
        }
    };
    DriverRun runDriver(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {driverPath().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> extra;
        if (display) {
            const char* name = std::getenv("DISPLAY");
            extra.push_back(std::string("DISPLAY=") + (name ? name : ""));
            // Nothing starts a session bus or the accessibility bus for the user, which would
            // outlive the run.
            extra.push_back("NO_AT_BRIDGE=1");
            extra.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
            extra.push_back("GSETTINGS_BACKEND=memory");
        }
        DriverRun run;
        run.process = runAsUser(user, argv, extra, env.root());
        run.report = nlohmann::json::parse(run.process.standardOutput, nullptr, false);
        if (run.report.is_discarded()) run.report = nullptr;
        // Whatever it reported, it ended cleanly: a sanitizer's finding ends it otherwise.
        EXPECT_TRUE(run.process.exited && run.process.exitStatus == 0) << run.whatHappened();
        return run;
    }

    // The English text of a key, as the driver shows it.
    std::string text(const char* key) const { return strings.localizedString(key, ""); }

    // The name the written file once had in /tmp: another user may leave anything there.
    static std::filesystem::path writtenPath() {
        return std::filesystem::path("/tmp") / kPreferencesName;
    }
    // The folders the test user's saves made in /tmp ("bexomer." and six characters) that are
    // still there.
    std::vector<std::filesystem::path> saveFoldersLeft() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("bexomer.", 0) == 0 && name.size() == 14 &&
                ownerOf(entry.path()) == user.uid()) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    static std::filesystem::path systemCopyPath() {
        return std::filesystem::path("/Library/Preferences") / kPreferencesName;
    }
    std::filesystem::path userCopyPath() const {
        return user.home() / "Library/Preferences" / kPreferencesName;
    }
    std::filesystem::path driverPath() const {
        return env.root() / "Test.app/Contents/MacOS/bexomer-test-driver";
    }

    // Declared in the order they are set up; each undoes its part in the reverse order.
    SystemServices services;
    TestUser user;
    PolkitRule rule{user};
    std::optional<SystemPrinters> printers;
    SetAside aside;
    std::optional<DisplayGrant> display;
    TestEnvironment env;
    tools::PrintServerDouble server;
    platform::StringTable strings;

    static unsigned modeOf(const std::filesystem::path& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    static uid_t ownerOf(const std::filesystem::path& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
    }
    static bool exists(const std::filesystem::path& path) {
        return std::filesystem::exists(std::filesystem::symlink_status(path));
    }

  private:
    static std::string failure(const SetUpFailure& why) { return why.value_or(""); }

    // The driver in a bundle with the real scripts and tables, readable by the test user.
    void makeBundle() {
        std::filesystem::permissions(env.root(), std::filesystem::perms(0755));
        for (const char* name :
             {"InstallPkg.sh", "setDefalutPrinter.sh", "CopyPlist.sh", "UninstallPkg.sh",
              "bexomer-common.sh", "lintora", "lintora.ppd", "en.lproj", "xrc"}) {
            env.copyResource(name);
        }
        writeFile(env.resourcesPath() / "BuildConfig.plist",
                  platform::toXmlPropertyList(
                      {{"ServerAccessKey", "TestServerAccessKey0123456789abc"},
                       {"SignInAccessKey", "0123456789abcdef0123456789abcdef01234567"},
                       {"DingTalkHost", "oapi.test.invalid"}}));
        std::filesystem::copy_file(BEXOMER_TEST_DRIVER, driverPath());
        std::filesystem::permissions(driverPath(), std::filesystem::perms(0755));
        strings = platform::StringTable::load(env.environment().bundle, {"en"});
    }
};

}  // namespace bx::test
