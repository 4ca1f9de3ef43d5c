/*
 * Checks how managed preference files, one at the user level and one at the computer level,
 * override the other places a setting can come from. The tests put property lists into a test
 * environment, build a SettingsLookup over it and compare its answers: for precedence and merging,
 * for files it must refuse and for the case of no managed file. The last test hands such a lookup
 * to two writers and reads back what they saved. The sources have to be in place before the lookup
 * under test is built.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/log.h"
#include "platform/property_list.h"
#include "settings/managed_settings.h"
#include "settings/settings_lookup.h"
#include "settings/settings_writer.h"
#include "support/test_environment.h"

namespace bx::settings {
namespace {

namespace fs = std::filesystem;
using Mode = LookupMode;
using Level = test::TestEnvironment::ManagedLevel;

class ManagedSettingsTest : public ::testing::Test {
  protected:
    test::TestEnvironment env;
};

// Which of the five sources hold ServerName (each with its own value), and what each lookup
// mode answers. The preset stands in for the bundle's initial configuration when one is given.
TEST_F(ManagedSettingsTest, ManagedLevelsAnswerBeforeEverySourceOfEveryMode) {
    // Each value is the name of its source, so a wrong answer in a failure shows which source won.
    struct Case {
        bool user, computer, preset, installed, initial;
        Mode mode;
        const char* expected;
    } cases[] = {
        // The user level before the computer level, both before anything else.
        {true, true, true, true, true, Mode::InstalledFirst, "user"},
        {true, true, true, true, true, Mode::InitialOnly, "user"},
        {true, true, true, true, true, Mode::PresetFirst, "user"},
        {false, true, true, true, true, Mode::InstalledFirst, "computer"},
        {false, true, true, true, true, Mode::InitialOnly, "computer"},
        {false, true, true, true, true, Mode::PresetFirst, "computer"},
        {true, false, false, true, true, Mode::InstalledFirst, "user"},
        // Without managed values, each mode as before.
        {false, false, true, true, true, Mode::PresetFirst, "preset"},
        {false, false, true, true, true, Mode::InitialOnly, "preset"},
        {false, false, false, true, true, Mode::InstalledFirst, "installed"},
        {false, false, false, true, true, Mode::InitialOnly, "initial"},
        {false, false, false, false, true, Mode::InstalledFirst, "initial"},
        {false, false, false, true, false, Mode::PresetFirst, "installed"},
    };
    for (const auto& c : cases) {
        // A row gets its own environment, because a managed or installed file left by an earlier
        // row would answer in a later one.
        test::TestEnvironment fresh;
        platform::Environment environment = fresh.environment();
        if (c.user) fresh.setManagedPreferences(Level::User, {{"ServerName", "user"}});
        if (c.computer) fresh.setManagedPreferences(Level::Computer, {{"ServerName", "computer"}});
        if (c.preset) environment.initialSettings = {{{"ServerName", "preset"}}};
        if (c.installed) fresh.setInstalledPreferences({{"ServerName", "installed"}});
        // Called in every row, with an empty dictionary when the row has no initial value, so the
        // row itself decides what this last source offers.
        fresh.setInitialConfiguration(
            c.initial ? platform::OrderedStringDictionary{{"ServerName", "initial"}}
                      : platform::OrderedStringDictionary{});
        const SettingsLookup lookup(environment, c.mode);
        SCOPED_TRACE(testing::Message()
                     << "user " << c.user << " computer " << c.computer << " preset " << c.preset
                     << " installed " << c.installed << " initial " << c.initial << " mode "
                     << static_cast<int>(c.mode));
        EXPECT_EQ(lookup.getServerName(), c.expected);
        // managedValue speaks for the two managed levels only: in a row where the preset answers
        // it is empty, although getServerName() has a value.
        const bool managed = c.user || c.computer;
        EXPECT_EQ(lookup.managedValue("ServerName").has_value(), managed);
    }
}

TEST_F(ManagedSettingsTest, LevelsMergeKeyByKeyAndAnAddressComesWholeFromOneFile) {
    // UID is in both levels, so the user's 42 hides the computer's 7. The user's lone ProxyIP1 of
    // 10 must not be mixed with the computer's other octets, which would give 10.16.0.10.
    env.setManagedPreferences(Level::User, {{"UID", "42"}, {"ProxyIP1", "10"}});
    // ServerPort is in this managed level only, so 8443 wins over the installed 80. ProxyIP4 is
    // written 010 and comes out as 10: the leading zero is dropped and the octet is read as
    // decimal, not as octal 8.
    env.setManagedPreferences(Level::Computer, {{"UID", "7"},
                                                {"ServerPort", "8443"},
                                                {"ProxyIP1", "172"},
                                                {"ProxyIP2", "16"},
                                                {"ProxyIP3", "0"},
                                                {"ProxyIP4", "010"}});
    env.setInstalledPreferences({{"ServerPort", "80"},
                                 {"ProxyIP1", "192"},
                                 {"ProxyIP2", "168"},
                                 {"ProxyIP3", "1"},
                                 {"ProxyIP4", "1"}});
    const SettingsLookup lookup(env.environment(), Mode::InstalledFirst);
    EXPECT_EQ(lookup.getPrintUID(), "42");
    EXPECT_EQ(lookup.getServerPort(), "8443");
    // The user level holds one octet only: the computer level's whole address answers.
    EXPECT_EQ(lookup.getProxyIPAddress(), "172.16.0.10");

    const ManagedSettings managed = lookup.managedSettings();
    const std::string user = env.managedPreferencesPath(Level::User).string();
    const std::string computer = env.managedPreferencesPath(Level::Computer).string();
    // The order is part of the check: the user file comes first, as it is the one that wins for a
    // shared key.
    EXPECT_EQ(managed.files, (std::vector<std::string>{user, computer}));
    EXPECT_EQ(managed.values.at("UID"), "42");
    EXPECT_EQ(managed.sources.at("UID"), user);
    EXPECT_EQ(managed.sources.at("ServerPort"), computer);
}

// A managed file is trusted only when its owner (root; here the test's user) owns it and every
// folder from the system root down, no one else may write any of them, and no link leads there.
TEST_F(ManagedSettingsTest, UntrustedManagedFilesAreIgnoredWithALogLine) {
    struct Paths {
        fs::path file, folder, systemRoot;
    };
    // fs::permissions replaces the whole mode by default, so the path ends up with exactly the
    // bits given, whatever the umask was.
    auto mode = [](const fs::path& path, unsigned bits) { fs::permissions(path, fs::perms(bits)); };
    struct Case {
        const char* name;
        // The environment is passed by reference as well, because the owner case leaves the files
        // alone and changes the user who is expected to own them.
        std::function<void(const Paths&, platform::Environment&)> spoil;
        const char* logged;  // what the log line says about it
    } cases[] = {
        {"the file writable by others", [&](const Paths& p, auto&) { mode(p.file, 0646); },
         "the file is writable by others"},
        {"the file writable by its group", [&](const Paths& p, auto&) { mode(p.file, 0664); },
         "the file is writable by others"},
        {"the managed folder writable by others",
         [&](const Paths& p, auto&) { mode(p.folder, 0777); },
         "Managed Preferences is writable by others"},
        {"the system root writable by its group",
         [&](const Paths& p, auto&) { mode(p.systemRoot, 0775); }, "system is writable by others"},
        {"the file not root's",
         [](const Paths&, platform::Environment& e) { e.managedPreferencesOwner = geteuid() + 1; },
         "owned by uid"},
        {"the file a link to a trusted file",
         [](const Paths& p, auto&) {
             // The real file keeps its contents, owner and mode under another name, and the
             // relative link resolves inside the same folder. So the link itself is the only thing
             // left to refuse.
             fs::rename(p.file, p.folder / "real.plist");
             fs::create_symlink("real.plist", p.file);
         },
         "is a symbolic link"},
        {"the managed folder a link",
         [](const Paths& p, auto&) {
             fs::rename(p.folder, p.folder.parent_path() / "elsewhere");
             fs::create_symlink("elsewhere", p.folder);
         },
         "Managed Preferences is a symbolic link"},
        {"a folder at the file's path",
         [](const Paths& p, auto&) {
             fs::remove(p.file);
             fs::create_directory(p.file);
         },
         "not a regular file"},
        {"no property list",
         [&](const Paths& p, auto&) {
             // The mode is set after the write, so that the contents and not a write permission
             // for others cause the refusal.
             test::writeFile(p.file, "garbage");
             mode(p.file, 0644);
         },
         "not a property list of settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnvironment fresh;
        platform::Environment environment = fresh.environment();
        fresh.setInstalledPreferences({{"ServerName", "installed"}});
        fresh.setManagedPreferences(Level::Computer, {{"ServerName", "managed"}});
        const fs::path file = fresh.managedPreferencesPath(Level::Computer);
        // The undamaged file must answer first. Without this, the installed answer below could
        // come from a managed file that was never found.
        ASSERT_EQ(SettingsLookup(environment, Mode::InstalledFirst).getServerName(), "managed");

        c.spoil({file, file.parent_path(), fresh.systemRoot()}, environment);
        // Started after the check above and the spoiling, so the counts below cover only the new
        // lookup.
        platform::LogCapture log;
        const SettingsLookup lookup(environment, Mode::InstalledFirst);
        EXPECT_EQ(lookup.getServerName(), "installed");
        EXPECT_FALSE(lookup.managedValue("ServerName"));
        EXPECT_TRUE(lookup.managedSettings().files.empty());
        EXPECT_EQ(log.count("Ignored the managed preferences " + file.string() + ": "), 1u)
            << testing::PrintToString(log.lines());
        EXPECT_TRUE(log.contains(c.logged)) << testing::PrintToString(log.lines());
        // Read again and again by the lookup, it is said once.
        EXPECT_EQ(lookup.getServerName(), "installed");
        EXPECT_EQ(log.count("Ignored the managed preferences"), 1u);
    }
}

TEST_F(ManagedSettingsTest, NoManagedFilesNoLogLine) {
    // An absent managed file is an ordinary state, unlike a refused one. The capture comes first
    // so that no line is missed.
    platform::LogCapture log;
    env.setInstalledPreferences({{"ServerName", "installed"}});
    const SettingsLookup lookup(env.environment(), Mode::InstalledFirst);
    EXPECT_EQ(lookup.getServerName(), "installed");
    EXPECT_TRUE(lookup.managedSettings().values.empty());
    EXPECT_TRUE(log.lines().empty());
}

// Both writers write every managed key with its managed value, so the file the driver reads
// agrees with what the organisation forces: the form's entry, a carried-over installed key and a
// key neither holds.
TEST_F(ManagedSettingsTest, WritersWriteTheManagedValues) {
    // The keys meet three situations: ServerName is also in the form, LastIP is also installed and
    // SpoolLimit is in neither.
    env.setManagedPreferences(
        Level::Computer,
        {{"ServerName", "managed.example"}, {"LastIP", "10.0.0.9"}, {"SpoolLimit", "500"}});
    // CorpName is neither managed nor in the form, so it shows that installed keys are still
    // carried over unchanged.
    env.setInstalledPreferences({{"LastIP", "192.168.1.1"}, {"CorpName", "Acme"}});
    const SettingsLookup lookup(env.environment(), Mode::InstalledFirst);
    const platform::OrderedStringDictionary form = {{"ServerName", "typed.example"}, {"UID", "1"}};

    ASSERT_TRUE(savePreferencesSettings(form, "ding", lookup, {}).saved());
    auto written = platform::readStringDictionary(env.writtenPreferencesPath());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->at("ServerName"), "managed.example");
    EXPECT_EQ(written->at("LastIP"), "10.0.0.9");
    EXPECT_EQ(written->at("SpoolLimit"), "500");
    EXPECT_EQ(written->at("CorpName"), "Acme");
    EXPECT_EQ(written->at("UID"), "1");

    // The other writer gets the same form and the same lookup, with its two optional arguments
    // left empty, and must force the same three values.
    ASSERT_TRUE(saveDingUIDToConfigPlist(form, std::nullopt, std::nullopt, lookup, {}).saved());
    written = platform::readStringDictionary(env.writtenPreferencesPath());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->at("ServerName"), "managed.example");
    EXPECT_EQ(written->at("LastIP"), "10.0.0.9");
    EXPECT_EQ(written->at("SpoolLimit"), "500");
}

}  // namespace
}  // namespace bx::settings
