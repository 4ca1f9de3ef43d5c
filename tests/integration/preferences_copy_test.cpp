// The settings writers with the real shell-script host and the bundle's real CopyPlist.sh,
// pointed at folders of the test's own. The copy script needs root, as it does in use.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/log.h"
#include "platform/shell_script_host.h"
#include "preferences/setting_window.h"
#include "script_test_helpers.h"
#include "scripts/printer_installer.h"
#include "settings/settings_writer.h"
#include "setup/view_controller.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::settings {
namespace {

namespace fs = std::filesystem;

// The privileged copy as the windows run it: the bundle's copy script through the installer.
CopyIntoPlace copyWith(scripts::QVPrinterInstaller& installer) {
    return [&installer](const std::string& written) { return installer.runCopyPlist(written); };
}
constexpr uid_t kNobody = 65534;

class PreferencesCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the copy script runs as root";
        for (const char* name : {"CopyPlist.sh", "bexomer-common.sh"}) env.copyResource(name);
        // Shared by all users, as /tmp is.
        fs::permissions(env.environment().writeDirectory, fs::perms(01777));
    }

    fs::path systemCopy() const {
        return env.root() / "root/Library/Preferences/com.selbo.Bexomer.plist";
    }
    SettingsLookup lookup() const { return {env.environment(), LookupMode::InstalledFirst}; }
    // The setup form's entries, as its save hands them to the writer.
    platform::OrderedStringDictionary form(const std::string& serverName) {
        setup::ViewController values(fakes.services);
        values.txtPortName.setText("Office PDF");
        values.txtServerName.setText(serverName);
        values.txtFldPassword.setText("Pr0xySecretWord");
        return values.formSettings();
    }
    // What the program, running as `owner`, writes for the copy: the file in a folder of its own.
    fs::path writeTemporaryFile(const std::string& serverName, uid_t owner = 0) {
        const fs::path written = env.makeSaveFolder();
        test::writeFile(written, platform::toXmlPropertyList({{"ServerName", serverName}}));
        EXPECT_EQ(chown(written.c_str(), owner, owner), 0);
        EXPECT_EQ(chown(written.parent_path().c_str(), owner, owner), 0);
        return written;
    }
    // Every entry of the home, the home itself included, still belongs to `owner`.
    std::vector<fs::path> notOwnedBy(uid_t owner) const {
        std::vector<fs::path> found;
        if (test::fileOwner(env.root() / "home") != owner) found.push_back(env.root() / "home");
        for (const auto& entry : fs::recursive_directory_iterator(env.root() / "home")) {
            if (test::fileOwner(entry.path()) != owner) found.push_back(entry.path());
        }
        return found;
    }
    // The home becomes the user nobody's.
    void giveTheHomeToNobody() {
        fs::permissions(env.root(), fs::perms(0755));
        for (const auto& entry : fs::recursive_directory_iterator(env.root() / "home")) {
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(chown((env.root() / "home").c_str(), kNobody, kNobody), 0);
    }
    // Files the scripts prepared and did not put in place.
    std::vector<fs::path> leftOvers() const {
        std::vector<fs::path> found;
        for (const fs::path& dir :
             {env.installedPreferencesPath().parent_path(), systemCopy().parent_path()}) {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(dir, ignored)) {
                if (entry.path().filename().string().rfind(".com.selbo.Bexomer.plist", 0) == 0) {
                    found.push_back(entry.path());
                }
            }
        }
        return found;
    }

    // The scripts' folders: they reach the scripts only through the script host's option.
    test::EnvironmentOverrides scriptFolders() const {
        return {{"BEXOMER_ROOT", (env.root() / "root").string()}};
    }

    test::TestEnvironment env;
    test::FakeServices fakes;
    platform::ShellScriptHost host{test::hostOptions(scriptFolders())};
    scripts::QVPrinterInstaller installer{env.environment(), host};
    platform::LogCapture log;
};

TEST_F(PreferencesCopyTest, SavedSettingsReachBothPlacesAndTheLookup) {
    ASSERT_EQ(saveDingUIDToConfigPlist(form("first.example"), "10.0.0.1", "80", lookup(),
                                       copyWith(installer))
                  .result,
              StoreResult::Copied)
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(lookup().getServerName(), "first.example");
    auto installed = platform::readStringDictionary(env.installedPreferencesPath());
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->size(), 15u);
    EXPECT_EQ(installed->at("Password"), "Pr0xySecretWord");
    EXPECT_EQ(test::readFile(systemCopy()), test::readFile(env.installedPreferencesPath()));
    // Neither copy is readable by other users: the file holds the proxy password.
    EXPECT_EQ(test::fileMode(env.installedPreferencesPath()), 0600u);
    EXPECT_EQ(test::fileMode(systemCopy()), 0600u);
    EXPECT_EQ(test::fileOwner(systemCopy()), 0u);
    EXPECT_EQ(log.lines().back(), kSetupWindowCopyLines.succeeded);
    // Taken and gone with its folder, and nothing prepared is left over.
    EXPECT_TRUE(fs::is_empty(env.root() / "write"));
    EXPECT_EQ(leftOvers(), std::vector<fs::path>{});

    // The preferences window's save replaces its own keys and keeps the setup window's.
    fakes.services.environment = env.environment();
    preferences::SettingWindow preferences(fakes.services);
    preferences.windowDidLoad();
    preferences.txtFldCorpName.setText("Acme");
    ASSERT_EQ(savePreferencesSettings(preferences.formSettings(), preferences.viewUserID.text(),
                                      lookup(), copyWith(installer))
                  .result,
              StoreResult::Copied);
    installed = platform::readStringDictionary(env.installedPreferencesPath());
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->size(), 28u);
    EXPECT_EQ(lookup().getServerName(), "first.example");
    EXPECT_EQ(lookup().getCorpName(), "Acme");
    EXPECT_TRUE(fs::is_empty(env.root() / "write"));
}

TEST_F(PreferencesCopyTest, ScriptRefusesATemporaryFileThatIsNotTheUsersOwn) {
    ASSERT_EQ(saveDingUIDToConfigPlist(form("installed.example"), std::nullopt, std::nullopt,
                                       lookup(), copyWith(installer))
                  .result,
              StoreResult::Copied);
    const std::string installedBefore = test::readFile(env.installedPreferencesPath());
    const std::string systemBefore = test::readFile(systemCopy());
    const fs::path planted = env.root() / "planted.plist";
    test::writeFile(planted, platform::toXmlPropertyList({{"ServerName", "evil"}}));
    const std::string evil = test::readFile(planted);

    // Each case makes the file and its folder as another user could have left them.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* why;
    } cases[] = {
        {"symbolic link", [&](const fs::path& written) { fs::create_symlink(planted, written); },
         "is a symbolic link"},
        {"another user's file",
         [&](const fs::path& written) {
             test::writeFile(written, evil);
             ASSERT_EQ(chown(written.c_str(), kNobody, kNobody), 0);
         },
         "belongs to user 65534"},
        {"no file", [&](const fs::path&) {}, "is missing"},
        {"a folder others may enter",
         [&](const fs::path& written) {
             test::writeFile(written, evil);
             fs::permissions(written.parent_path(), fs::perms(0755));
         },
         "is not a private folder"},
        {"another user's folder",
         [&](const fs::path& written) {
             test::writeFile(written, evil);
             ASSERT_EQ(chown(written.parent_path().c_str(), kNobody, kNobody), 0);
         },
         "is not a private folder"},
        {"a link in place of the folder",
         [&](const fs::path& written) {
             test::writeFile(env.root() / "elsewhere" / written.filename(), evil);
             fs::permissions(env.root() / "elsewhere", fs::perms(0700));
             fs::remove(written.parent_path());
             fs::create_symlink(env.root() / "elsewhere", written.parent_path());
         },
         "is missing or a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path written = env.makeSaveFolder();
        log.clear();
        c.plant(written);
        const bool planted = fs::exists(fs::symlink_status(written));
        EXPECT_FALSE(installer.runShellCopyPlist(written.string()));
        EXPECT_EQ(log.count(c.why), 1u) << ::testing::PrintToString(log.lines());
        EXPECT_EQ(test::readFile(env.installedPreferencesPath()), installedBefore);
        EXPECT_EQ(test::readFile(systemCopy()), systemBefore);
        // What the script did not take is not its to remove.
        EXPECT_EQ(fs::exists(fs::symlink_status(written)), planted);
    }
}

TEST_F(PreferencesCopyTest, AFailedCopyLeavesBothCopiesAsTheyWere) {
    ASSERT_EQ(saveDingUIDToConfigPlist(form("installed.example"), std::nullopt, std::nullopt,
                                       lookup(), copyWith(installer))
                  .result,
              StoreResult::Copied);
    const fs::path userCopy = env.installedPreferencesPath();
    const std::string installedBefore = test::readFile(userCopy);
    const std::string systemBefore = test::readFile(systemCopy());
    ASSERT_FALSE(installedBefore.empty());

    // Each fault is put in place of one copy (or its folder) and taken away again afterwards.
    auto occupyWithAFolder = [](const fs::path& path) {
        const fs::path aside = path.string() + ".aside";
        fs::rename(path, aside);
        fs::create_directories(path / "in use");
        return [path, aside] {
            fs::remove_all(path);
            fs::rename(aside, path);
        };
    };
    auto occupyWithAFile = [](const fs::path& folder) {
        const fs::path aside = folder.string() + ".aside";
        fs::rename(folder, aside);
        test::writeFile(folder, "not a folder");
        return [folder, aside] {
            fs::remove(folder);
            fs::rename(aside, folder);
        };
    };
    struct Case {
        const char* name;
        std::function<std::function<void()>()> fault;
    } cases[] = {
        {"the system copy's name is a folder", [&] { return occupyWithAFolder(systemCopy()); }},
        {"the system folder is a file",
         [&] { return occupyWithAFile(systemCopy().parent_path()); }},
        {"the user's copy's name is a folder", [&] { return occupyWithAFolder(userCopy); }},
        {"the user's folder is a file", [&] { return occupyWithAFile(userCopy.parent_path()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto undo = c.fault();
        const fs::path written = writeTemporaryFile("new.example");
        EXPECT_FALSE(installer.runShellCopyPlist(written.string()))
            << ::testing::PrintToString(log.lines());
        EXPECT_EQ(leftOvers(), std::vector<fs::path>{});
        undo();
        EXPECT_EQ(test::readFile(userCopy), installedBefore);
        EXPECT_EQ(test::readFile(systemCopy()), systemBefore);
    }
    // Without a fault the same copy goes through.
    const fs::path written = writeTemporaryFile("new.example");
    ASSERT_TRUE(installer.runShellCopyPlist(written.string()))
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(lookup().getServerName(), "new.example");
    EXPECT_EQ(test::readFile(systemCopy()), test::readFile(userCopy));
}

TEST_F(PreferencesCopyTest, UsersCopyBelongsToTheInvokingUser) {
    // Started through pkexec for the user nobody, whose home this is: a stand-in that says so as
    // pkexec does.
    const fs::path pkexec = env.root() / "pkexec-for-nobody";
    test::writeExecutable(pkexec, "#!/bin/sh\nPKEXEC_UID=65534 exec \"$@\"\n");
    platform::ShellScriptHost nobodysHost(test::hostOptions(scriptFolders(), pkexec.string()));
    scripts::QVPrinterInstaller nobodysInstaller{env.environment(), nobodysHost};
    giveTheHomeToNobody();
    // The program runs as that user, so the file it writes, and its folder, are theirs.
    const fs::path written = writeTemporaryFile("nobody.example", kNobody);

    EXPECT_TRUE(nobodysInstaller.runShellCopyPlist(written.string()))
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(test::fileOwner(env.installedPreferencesPath()), kNobody);
    EXPECT_EQ(test::fileMode(env.installedPreferencesPath()), 0600u);
    EXPECT_EQ(test::fileOwner(systemCopy()), 0u);
    EXPECT_EQ(test::fileMode(systemCopy()), 0600u);
    EXPECT_EQ(lookup().getServerName(), "nobody.example");

    // The file is gone with its folder: the proxy password does not linger.
    EXPECT_FALSE(fs::exists(fs::symlink_status(written.parent_path())));
}

TEST_F(PreferencesCopyTest, RootThroughSudoWritesTheUsersCopyAsThatUser) {
    // root runs the program through sudo for nobody: the program writes the temporary file as
    // root, the user's copy is nobody's.
    test::ScopedEnvironmentVariable sudo("SUDO_UID", std::to_string(kNobody));
    // The program finds that user's home, whatever HOME sudo left it.
    {
        test::ScopedEnvironmentVariable home("HOME", "/root");
        const passwd* nobody = getpwuid(kNobody);
        ASSERT_NE(nobody, nullptr);
        EXPECT_EQ(platform::Environment::current().homeDirectory, nobody->pw_dir);
    }
    giveTheHomeToNobody();
    EXPECT_TRUE(installer.runShellCopyPlist(writeTemporaryFile("sudo.example").string()))
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(test::fileOwner(env.installedPreferencesPath()), kNobody);
    EXPECT_EQ(test::fileMode(env.installedPreferencesPath()), 0600u);
    EXPECT_EQ(test::fileOwner(systemCopy()), 0u);
    EXPECT_EQ(lookup().getServerName(), "sudo.example");

    // A link the user put in place of their folder is followed with their rights only: it leads
    // into a folder only root may write, so the copy fails and nothing is written there.
    const fs::path rootsOwn = env.root() / "root-only";
    fs::create_directories(rootsOwn);
    fs::permissions(rootsOwn, fs::perms(0700));
    const fs::path folder = env.installedPreferencesPath().parent_path();
    fs::remove_all(folder);
    fs::create_symlink(rootsOwn, folder);
    ASSERT_EQ(lchown(folder.c_str(), kNobody, kNobody), 0);
    EXPECT_FALSE(installer.runShellCopyPlist(writeTemporaryFile("other.example").string()));
    EXPECT_TRUE(fs::is_empty(rootsOwn));
    EXPECT_NE(test::readFile(systemCopy()).find("sudo.example"), std::string::npos);
}

// Root's environment may be a user's (su -m, doas keepenv, a login hook): without SUDO_UID the
// program's home is root's own from the password database, never that $HOME.
TEST_F(PreferencesCopyTest, RootsOwnRunTakesRootsHomeWhateverHomeSays) {
    const char* sudo = std::getenv("SUDO_UID");
    const std::string sudoBefore = sudo ? sudo : "";
    unsetenv("SUDO_UID");
    test::ScopedEnvironmentVariable home("HOME", (env.root() / "home").string());
    const passwd* root = getpwuid(0);
    ASSERT_NE(root, nullptr);
    std::string expected = root->pw_dir;
    while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
    EXPECT_EQ(platform::Environment::current().homeDirectory, expected);
    if (sudo) setenv("SUDO_UID", sudoBefore.c_str(), 1);
}

// A root run with no invoking user (su -m, a login hook) is root's own: given a path in another
// user's home, the script writes nothing there as root, not even the missing folders, and
// refuses with a line that says why.
TEST_F(PreferencesCopyTest, RootsOwnRunWritesNothingInAnotherUsersHome) {
    const std::string systemBefore = test::readFile(systemCopy());
    fs::remove_all(env.installedPreferencesPath().parent_path());
    giveTheHomeToNobody();
    EXPECT_FALSE(installer.runShellCopyPlist(writeTemporaryFile("root.example").string()));
    EXPECT_EQ(log.count("is not root's alone"), 1u) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(notOwnedBy(kNobody), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(env.installedPreferencesPath().parent_path()));
    EXPECT_EQ(test::readFile(systemCopy()), systemBefore);
}

// The user swaps every file that appears in their preferences folder for a link to a file of
// root's while the copy runs. Whoever the run is for, nothing outside the user's folder changes.
TEST_F(PreferencesCopyTest, ALinkSwappedInDuringTheCopyChangesNothingOutside) {
    const fs::path victim = env.root() / "victim";
    test::writeFile(victim, "root's own\n");
    fs::permissions(victim, fs::perms(0644));
    const fs::path pkexec = env.root() / "pkexec-for-nobody";
    test::writeExecutable(pkexec, "#!/bin/sh\nPKEXEC_UID=65534 exec \"$@\"\n");
    platform::ShellScriptHost nobodysHost(test::hostOptions(scriptFolders(), pkexec.string()));
    scripts::QVPrinterInstaller nobodysInstaller{env.environment(), nobodysHost};
    giveTheHomeToNobody();
    const fs::path folder = env.installedPreferencesPath().parent_path();

    struct Case {
        const char* name;
        scripts::QVPrinterInstaller& installer;
        uid_t writer;
    } cases[] = {
        {"root's own run", installer, 0},
        {"a run through pkexec for the user", nobodysInstaller, kNobody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The swapper, as the user would run it, until the copy has ended.
        const pid_t swapper = fork();
        ASSERT_GE(swapper, 0);
        if (swapper == 0) {
            execl("/bin/bash", "bash", "-c",
                  "while :; do for f in \"$1\"/.com.selbo.Bexomer.plist.*; do "
                  "[ -L \"$f\" ] || ln -sfn \"$2\" \"$f\" 2>/dev/null; done; done",
                  "swapper", folder.c_str(), victim.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        c.installer.runShellCopyPlist(writeTemporaryFile("swapped.example", c.writer).string());
        kill(swapper, SIGKILL);
        waitpid(swapper, nullptr, 0);
        EXPECT_EQ(test::readFile(victim), "root's own\n");
        EXPECT_EQ(test::fileOwner(victim), 0u);
        EXPECT_EQ(test::fileMode(victim), 0644u);
    }
}

}  // namespace
}  // namespace bx::settings
