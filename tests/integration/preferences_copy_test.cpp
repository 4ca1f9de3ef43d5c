// The settings writers with the real shell-script host and the bundle's real CopyPlist.sh,
// pointed at folders of the test's own. The copy script needs root, as it does in use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "install/printer_installer.h"
#include "platform/log.h"
#include "platform/shell_script_host.h"
#include "script_test_helpers.h"
#include "settings/settings_writer.h"
#include "support/test_environment.h"

namespace bx::settings {
namespace {

namespace fs = std::filesystem;
constexpr uid_t kNobody = 65534;

class PreferencesCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the copy script runs as root";
        for (const char* name : {"CopyPlist.sh", "bexomer-common.sh"}) env.copyResource(name);
    }

    fs::path systemCopy() const {
        return env.root() / "root/Library/Preferences/com.selbo.Bexomer.plist";
    }
    SettingsLookup lookup() const { return {env.environment(), LookupMode::InstalledFirst}; }
    SetupFormValues form(const std::string& serverName) const {
        SetupFormValues values;
        values.printerDescription = "Office PDF";
        values.serverName = serverName;
        values.password = "Pr0xySecretWord";
        return values;
    }

    // The scripts' folders: they reach the scripts only through the script host's option.
    test::EnvironmentOverrides scriptFolders() const {
        return {{"BEXOMER_TMP_DIR", env.environment().writeDirectory},
                {"BEXOMER_ROOT", (env.root() / "root").string()}};
    }

    test::TestEnvironment env;
    platform::ShellScriptHost host{test::hostOptions(scriptFolders())};
    install::QVPrinterInstaller installer{env.environment(), host};
    platform::LogCapture log;
};

TEST_F(PreferencesCopyTest, SavedSettingsReachBothPlacesAndTheLookup) {
    ASSERT_EQ(saveDingUIDToConfigPlist(form("first.example"), "10.0.0.1", "80", lookup(), installer,
                                       true),
              StoreResult::Copied)
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(lookup().getServerName(), "first.example");
    EXPECT_EQ(test::readFile(env.installedPreferencesPath()),
              test::readFile(env.writtenPreferencesPath()));
    EXPECT_EQ(test::readFile(systemCopy()), test::readFile(env.writtenPreferencesPath()));
    // Neither copy is readable by other users: the file holds the proxy password.
    EXPECT_EQ(test::fileMode(env.installedPreferencesPath()), 0600u);
    EXPECT_EQ(test::fileMode(systemCopy()), 0600u);
    EXPECT_EQ(test::fileOwner(systemCopy()), 0u);
    EXPECT_EQ(log.lines().back(), kSetupWindowCopyLines.succeeded);

    // The preferences window's save replaces the file whole.
    PreferencesFormValues preferences;
    preferences.corpName = "Acme";
    ASSERT_EQ(savePreferencesSettings(preferences, lookup(), installer), StoreResult::Copied);
    auto installed = platform::readStringDictionary(env.installedPreferencesPath());
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->size(), 23u);
    EXPECT_EQ(installed->count("ServerName"), 0u);
    EXPECT_EQ(lookup().getCorpName(), "Acme");
}

TEST_F(PreferencesCopyTest, ScriptRefusesATemporaryFileThatIsNotTheUsersOwn) {
    ASSERT_EQ(saveDingUIDToConfigPlist(form("installed.example"), std::nullopt, std::nullopt,
                                       lookup(), installer, true),
              StoreResult::Copied);
    const std::string installedBefore = test::readFile(env.installedPreferencesPath());
    const std::string systemBefore = test::readFile(systemCopy());
    const fs::path written = env.writtenPreferencesPath();
    const fs::path planted = env.root() / "planted.plist";

    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* why;
    } cases[] = {
        {"symbolic link",
         [&] {
             test::writeFile(planted, platform::toXmlPropertyList({{"ServerName", "evil"}}));
             fs::create_symlink(planted, written);
         },
         "is a symbolic link"},
        {"another user's file",
         [&] {
             test::writeFile(written, platform::toXmlPropertyList({{"ServerName", "evil"}}));
             ASSERT_EQ(chown(written.c_str(), kNobody, kNobody), 0);
         },
         "belongs to user 65534"},
        {"no file", [&] {}, "is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(written);
        log.clear();
        c.plant();
        EXPECT_FALSE(installer.runShellCopyPlist());
        EXPECT_EQ(log.count(c.why), 1u) << ::testing::PrintToString(log.lines());
        EXPECT_EQ(test::readFile(env.installedPreferencesPath()), installedBefore);
        EXPECT_EQ(test::readFile(systemCopy()), systemBefore);
    }
}

TEST_F(PreferencesCopyTest, UsersCopyBelongsToTheInvokingUser) {
    // Started through pkexec for the user nobody, whose home this is: a stand-in that says so as
    // pkexec does.
    const fs::path pkexec = env.root() / "pkexec-for-nobody";
    test::writeExecutable(pkexec, "#!/bin/sh\nPKEXEC_UID=65534 exec \"$@\"\n");
    platform::ShellScriptHost nobodysHost(test::hostOptions(scriptFolders(), pkexec.string()));
    install::QVPrinterInstaller nobodysInstaller{env.environment(), nobodysHost};
    fs::permissions(env.root(), fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(env.root() / "home")) {
        ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chown((env.root() / "home").c_str(), kNobody, kNobody), 0);
    // The program runs as that user, so the file it writes is theirs.
    test::writeFile(env.writtenPreferencesPath(),
                    platform::toXmlPropertyList({{"ServerName", "nobody.example"}}));
    ASSERT_EQ(chown(env.writtenPreferencesPath().c_str(), kNobody, kNobody), 0);

    EXPECT_TRUE(nobodysInstaller.runShellCopyPlist()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(test::fileOwner(env.installedPreferencesPath()), kNobody);
    EXPECT_EQ(test::fileMode(env.installedPreferencesPath()), 0600u);
    EXPECT_EQ(test::fileOwner(systemCopy()), 0u);
    EXPECT_EQ(test::fileMode(systemCopy()), 0600u);
    EXPECT_EQ(lookup().getServerName(), "nobody.example");
}

}  // namespace
}  // namespace bx::settings
