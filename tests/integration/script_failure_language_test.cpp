// Every way the privileged scripts can fail, brought about for real (the bundle's scripts, the
// real script host, folders of the test's own), seen by a user of a Chinese session: the save's
// alert and the install's status say why in Chinese, with no English from the scripts or the
// script host in them; the script's own words are in the log, with the status of its kind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "app/script_failure.h"
#include "app/text_keys.h"
#include "install/install_progress.h"
#include "platform/log.h"
#include "platform/shell_script_host.h"
#include "preferences/setting_window.h"
#include "script_test_helpers.h"
#include "support/fakes.h"
#include "support/processes.h"
#include "support/test_environment.h"

namespace bx {
namespace {

namespace fs = std::filesystem;
namespace status = app::script_status;
namespace t = app::text;

constexpr uid_t kNobody = 65534;
// The only name the user typed that an install text could hold: the printer's.
constexpr const char* kPrinterName = "办公室打印机";

bool hasLatinLetter(const std::string& text) {
    return std::regex_search(text, std::regex("[A-Za-z]"));
}

// A command line of another version of the program: a word left out.
std::string withoutLastArgument(std::string source) {
    const std::string last = " -allowUntrusted";
    const auto at = source.rfind(last);
    return at == std::string::npos ? source : source.erase(at, last.size());
}

// The host's own failures, for both scripts.
struct HostCase {
    const char* name;
    int helperExit;  // -1: no helper at that path at all
    int number;
    const char* key;  // the reason the user reads
};
const HostCase kHostCases[] = {
    {"prompt dismissed", 126, platform::kUserCanceledError, t::ScriptFailureCancelled},
    {"rights refused", 127, platform::kNotAuthorizedError, t::ScriptFailureNotAuthorized},
    {"no helper to start", -1, platform::kCannotStartError, t::ScriptFailureCannotRun},
};

// How a case brings its failure about (made by the three functions below it). `beforeRun` runs just
// before the script does (the program's file is written by then); `source` may change the script's
// command line.
struct Fault {
    std::function<void()> beforeRun = [] {};
    std::function<std::string(std::string)> source = [](std::string s) { return s; };
    std::string elevationHelper;  // a stand-in for pkexec, when the host's answer is the case
};
Fault before(std::function<void()> run) {
    Fault fault;
    fault.beforeRun = std::move(run);
    return fault;
}
Fault withSource(std::function<std::string(std::string)> change) {
    Fault fault;
    fault.source = std::move(change);
    return fault;
}
Fault throughHelper(std::string helper) {
    Fault fault;
    fault.elevationHelper = std::move(helper);
    return fault;
}

class ScriptFailureLanguageTest : public ::testing::Test, protected test::FakeServices {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the scripts run as root";
        for (const char* name :
             {"zh-Hans.lproj", "InstallPkg.sh", "CopyPlist.sh", "setDefalutPrinter.sh",
              "bexomer-common.sh", "lintora", "lintora.ppd"}) {
            env.copyResource(name);
        }
        fs::permissions(env.environment().writeDirectory, fs::perms(01777));
        fs::create_directories(serverBin() / "backend");
        services.environment = env.environment();
        services.strings = platform::StringTable::load(env.environment().bundle, {"zh-Hans"});
        services.lookupMode = settings::LookupMode::InstalledFirst;
    }

    fs::path rootDir() const { return env.root() / "root"; }
    fs::path serverBin() const { return env.root() / "cups"; }

    // The faulty run goes through the real script host, to which the fake hands each run on.
    void arm(const Fault& fault) {
        auto options = test::hostOptions(
            {{"BEXOMER_ROOT", rootDir().string()},
             {"CUPS_SERVERBIN", serverBin().string()},
             // No CUPS answers there: the queue cannot be chosen.
             {"CUPS_SERVER", "127.0.0.1:" + std::to_string(test::freeLoopbackPort())}},
            fault.elevationHelper);
        host = std::make_unique<platform::ShellScriptHost>(options);
        scripts.answerWith([this, fault](const std::string& source) {
            fault.beforeRun();
            return host->run(fault.source(source));
        });
    }

    std::string statusLine(int number) const {
        return "ScriptErrorNumber = \"" + std::to_string(number) + "\";";
    }
    // The script's or the host's own words, with the status of the failure's kind, in the log.
    void expectLogged(int number) {
        bool found = false;
        for (const auto& line : logs.lines()) {
            found = found || line.find(statusLine(number)) != std::string::npos;
        }
        EXPECT_TRUE(found) << ::testing::PrintToString(logs.lines());
    }

    // The preferences window's OK in the Chinese session: the alert it shows.
    platform::Alert saveWith(const Fault& fault) {
        arm(fault);
        alerts.shown.clear();
        logs.clear();
        preferences::SettingWindow form(services);
        form.windowDidLoad();
        form.window.show();
        // A form that passes its own checks.
        form.txtFldServerPort.userEditText("80");
        form.btnChkProxy.setOn(false);
        form.btnChkLocalServer.setOn(false);
        form.btnChkHttpsForLocalServer.setOn(false);
        form.clickOKButton();
        EXPECT_EQ(alerts.shown.size(), 1u) << ::testing::PrintToString(logs.lines());
        return alerts.shown.empty() ? platform::Alert{} : alerts.shown.back();
    }

    // The install progress view after the setup window wrote its file: the status it ends with.
    std::string installWith(const Fault& fault) {
        arm(fault);
        logs.clear();
        const fs::path file = env.makeSaveFolder();
        auto written = platform::writeXmlPropertyListAtomically(file, {{"UID", "10001"}});
        EXPECT_TRUE(written.ok) << written.error;
        install::ViewController2 view(services);
        view.setValueForKey("printerName", kPrinterName);
        view.setValueForKey("userID", "10001");
        view.setValueForKey("writtenPreferences", file.string());
        view.viewDidLoad();
        view.viewDidAppear();
        for (int i = 0; i < 3000 && !view.installFinished(); ++i) {
            if (queue.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(view.installFinished());
        clearWriteFolder();
        return view.lblInstallInfor.text();
    }

    // What the saves left in the write folder (another user's file a case planted).
    void clearWriteFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(env.root() / "write", ignored)) {
            fs::remove_all(entry.path(), ignored);
        }
    }

    // A stand-in for pkexec that ends as the case says, or a path with nothing there.
    std::string helperFor(const HostCase& c) {
        const auto path = env.root() / ("pkexec-" + std::to_string(c.helperExit));
        if (c.helperExit >= 0) {
            test::writeExecutable(path, "#!/bin/sh\nexit " + std::to_string(c.helperExit) + "\n");
        }
        return path.string();
    }

    // Puts a file where a folder must be; the returned call undoes it.
    static std::function<void()> fileInPlaceOf(const fs::path& folder) {
        fs::create_directories(folder.parent_path());
        test::writeFile(folder, "not a folder");
        return [folder] { fs::remove(folder); };
    }

    test::TestEnvironment env;
    platform::LogCapture logs;
    std::unique_ptr<platform::ShellScriptHost> host;
};

TEST_F(ScriptFailureLanguageTest, SaveFailuresAreToldInChinese) {
    // The file the save has just written, when the case's fault is put in place.
    const auto written = [this] { return env.writtenPreferencesPath(); };
    struct Case {
        const char* name;
        Fault fault;
        int number;
        const char* key;  // the reason the user reads
    } cases[] = {
        {"wrong arguments", withSource(withoutLastArgument), status::kArguments,
         t::ScriptFailureArguments},
        {"the program's file is gone", before([written] { fs::remove(written()); }),
         status::kNoFile, t::ScriptFailureSettingsFileMissing},
        {"another user's file in its place",
         before([written] { ASSERT_EQ(chown(written().c_str(), kNobody, kNobody), 0); }),
         status::kInTheWay, t::ScriptFailureFileInTheWay},
        {"a link in its place", before([this, written] {
             const fs::path file = written();
             fs::rename(file, env.root() / "aside.plist");
             fs::create_symlink(env.root() / "aside.plist", file);
         }),
         status::kInTheWay, t::ScriptFailureFileInTheWay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Alert alert = saveWith(c.fault);
        EXPECT_EQ(alert.messageText, "设置未保存");
        EXPECT_FALSE(hasLatinLetter(alert.messageText + alert.informativeText))
            << alert.informativeText;
        EXPECT_EQ(alert.informativeText, "设置未能生效：" + services.text(c.key));
        expectLogged(c.number);
        clearWriteFolder();
    }

    // The preferences folder cannot be written: the system's, then the user's.
    const fs::path userFolder = fs::path(env.environment().homeDirectory) / "Library/Preferences";
    for (const fs::path& folder : {rootDir() / "Library/Preferences", userFolder}) {
        SCOPED_TRACE(folder.string());
        fs::remove_all(folder);
        const auto undo = fileInPlaceOf(folder);
        const platform::Alert alert = saveWith({});
        undo();
        EXPECT_EQ(alert.informativeText,
                  "设置未能生效：无法将设置副本写入您的偏好设置文件夹或系统的偏好设置文件夹。"
                  "请确认两者均可写入。");
        expectLogged(status::kCopy);
    }

    for (const auto& c : kHostCases) {
        SCOPED_TRACE(c.name);
        const platform::Alert alert = saveWith(throughHelper(helperFor(c)));
        EXPECT_FALSE(hasLatinLetter(alert.messageText + alert.informativeText))
            << alert.informativeText;
        expectLogged(c.number);
    }
}

TEST_F(ScriptFailureLanguageTest, InstallFailuresAreToldInChinese) {
    const auto written = [this] { return env.writtenPreferencesPath(); };
    const fs::path resources = env.resourcesPath();
    const fs::path driverAside = env.root() / "lintora.aside";
    struct Case {
        const char* name;
        Fault fault;
        int number;
        const char* key;  // the reason the user reads
    } cases[] = {
        {"wrong arguments", withSource(withoutLastArgument), status::kArguments,
         t::ScriptFailureArguments},
        {"the program's file is gone", before([written] { fs::remove(written()); }),
         status::kNoFile, t::ScriptFailureSettingsFileMissing},
        {"another user's file in its place",
         before([written] { ASSERT_EQ(chown(written().c_str(), kNobody, kNobody), 0); }),
         status::kInTheWay, t::ScriptFailureFileInTheWay},
        {"the system's preferences folder is a file",
         before([this] { fileInPlaceOf(rootDir() / "Library/Preferences"); }), status::kCopy,
         t::ScriptFailurePreferencesCopy},
        {"the driver is missing from the bundle",
         before([&] { fs::rename(resources / "lintora", driverAside); }), status::kDriverFiles,
         t::ScriptFailureDriverFiles},
        {"no CUPS backend folder", before([this] { fs::remove_all(serverBin() / "backend"); }),
         status::kNoCups, t::ScriptFailurePrintingSystem},
        {"the spool folder cannot be made",
         before([this] { fileInPlaceOf(rootDir() / "var/spool"); }), status::kDriver,
         t::ScriptFailureDriverInstall},
        // No CUPS answers at the test's address.
        {"no queue can be chosen", {}, status::kQueue, t::ScriptFailureQueue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = installWith(c.fault);
        EXPECT_FALSE(hasLatinLetter(shown)) << shown;
        EXPECT_EQ(shown, "打印机安装失败。\n原因：" + services.text(c.key) +
                             "请重新运行安装程序；如问题仍然存在，请联系管理员。");
        expectLogged(c.number);
        // Back to a machine where only the next case's fault stands in the way.
        fs::remove_all(rootDir());
        if (fs::exists(driverAside)) fs::rename(driverAside, resources / "lintora");
        fs::remove_all(serverBin());
        fs::create_directories(serverBin() / "backend");
    }

    for (const auto& c : kHostCases) {
        SCOPED_TRACE(c.name);
        const std::string shown = installWith(throughHelper(helperFor(c)));
        EXPECT_FALSE(hasLatinLetter(shown)) << shown;
        EXPECT_EQ(shown, "打印机安装失败。\n原因：" + services.text(c.key) +
                             "请重新运行安装程序；如问题仍然存在，请联系管理员。");
        expectLogged(c.number);
    }
}

}  // namespace
}  // namespace bx
