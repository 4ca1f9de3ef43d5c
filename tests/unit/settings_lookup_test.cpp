/*
 * Checks where a setting's value comes from: the installed preferences, the initial configuration
 * (the bundle's or a preset) or a default, depending on the lookup mode. A test writes the
 * property lists it needs through the shared environment, then asks a SettingsLookup and compares
 * strings. Presence decides, not content, so a stored empty string is an answer, and an address
 * takes its four octets from one source. Files are read when a value is asked for, so a lookup
 * made before a file is written still sees it.
 */
#include <gtest/gtest.h>

#include "platform/property_list.h"
#include "settings/settings_lookup.h"
#include "support/test_environment.h"

namespace bx::settings {
namespace {

using Mode = LookupMode;

class SettingsLookupTest : public ::testing::Test {
  protected:
    // Made anew from the current environment, so one test can compare modes over the same files.
    SettingsLookup lookup(Mode mode) const { return SettingsLookup(env.environment(), mode); }
    test::TestEnvironment env;
};

// An empty ServerPort in the installed file hides the initial 8443, because the key is there.
// ServerName is absent from that file, so the fallback works key by key and not file by file.
TEST_F(SettingsLookupTest, InstalledValueWinsEvenWhenEmpty) {
    env.setInitialConfiguration({{"ServerPort", "8443"}, {"ServerName", "init.example"}});
    env.setInstalledPreferences({{"ServerPort", ""}});
    auto installed = lookup(Mode::InstalledFirst);
    EXPECT_EQ(installed.getServerPort(), "");
    EXPECT_EQ(installed.getServerName(), "init.example");  // absent key falls back
    EXPECT_EQ(lookup(Mode::InitialOnly).getServerPort(), "8443");
}

TEST_F(SettingsLookupTest, InitialOnlyIgnoresInstalledPreferences) {
    env.setInitialConfiguration({{"PrinterDescription", "Office PDF"}, {"UseProxy", "0"}});
    env.setInstalledPreferences({{"PrinterDescription", "Other"}, {"UseProxy", "1"}});
    auto initial = lookup(Mode::InitialOnly);
    // getPortName() answers from the PrinterDescription key; there is no key of its own name in
    // these files.
    EXPECT_EQ(initial.getPortName(), "Office PDF");
    EXPECT_EQ(initial.getUseProxy(), "0");
    EXPECT_EQ(lookup(Mode::InstalledFirst).getPortName(), "Other");
}

// A default stands in for a key that the initial configuration does not have. Both
// getInitConfigValue() and value() must agree on it in this mode.
TEST_F(SettingsLookupTest, DefaultsForKeysTheInitialConfigurationLacks) {
    env.setInitialConfiguration({{"CorpName", "Acme"}, {"ServerIP1", ""}});
    auto initial = lookup(Mode::InitialOnly);
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {
        {"ProxyPort", "8080"}, {"ServerPort", "80"},    {"LocalServerPort", "80"},
        {"UseHttps", "1"},     {"UseProxy", "0"},       {"UseLocalServer", "0"},
        {"ServerIP2", "0"},    {"LocalServerIP4", "0"}, {"UseHttpsForLocalServer", "0"},
        {"UID", ""},           {"DingUID", ""},         {"LastIP", ""},
        {"ServerIP1", ""},  // stored empty beats the default
        {"CorpName", "Acme"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(initial.getInitConfigValue(c.key), c.expected) << c.key;
        EXPECT_EQ(initial.value(c.key), c.expected) << c.key;
    }
    // ServerIP1 is stored as "" and the other three default to "0", so joining them with dots
    // gives ".0.0.0". No ProxyIP key is stored, so the proxy address below is four defaults.
    EXPECT_EQ(initial.getInitServerIPAddress(), ".0.0.0");
    EXPECT_EQ(initial.getInitProxyIPAddress(), "0.0.0.0");
}

TEST_F(SettingsLookupTest, APresetAnswersInsteadOfTheBundlesConfiguration) {
    env.setInitialConfiguration({{"ServerName", "bundle.example"}, {"ProxyPort", "1"}});
    env.setInstalledPreferences({{"ServerName", "installed.example"},
                                 {"UserName", "installed-user"},
                                 {"ProxyIP1", "10"},
                                 {"ProxyIP2", "0"},
                                 {"ProxyIP3", "0"},
                                 {"ProxyIP4", "1"}});
    const auto preset = env.root() / "preset.plist";
    test::writeFile(
        preset, platform::toXmlPropertyList(
                    {{"ServerName", "preset.example"}, {"ProxyIP1", "192"}, {"ProxyIP2", "168"}}));
    // The preset is set on a copy, so env itself still points at the bundle's configuration. That
    // file says ProxyPort 1; getting 8080 below proves it was not consulted.
    platform::Environment withPreset = env.environment();
    withPreset.initialConfiguration = preset.string();
    struct Case {
        Mode mode;
        const char* key;
        const char* expected;
    } cases[] = {
        // The installer's: the preset, then the defaults; the bundle's file is not read.
        {Mode::InitialOnly, "ServerName", "preset.example"},
        {Mode::InitialOnly, "ProxyPort", "8080"},
        {Mode::InitialOnly, "UserName", ""},
        // The settings edition's: the preset, then what is installed, then the defaults.
        {Mode::PresetFirst, "ServerName", "preset.example"},
        {Mode::PresetFirst, "UserName", "installed-user"},
        {Mode::PresetFirst, "ProxyPort", "8080"},
        {Mode::PresetFirst, "ProxyIP1", "192"},
        {Mode::PresetFirst, "ProxyIP3", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsLookup(withPreset, c.mode).value(c.key), c.expected) << c.key;
    }
    // An address is never pieced together from two sources: the preset holds only half of it.
    EXPECT_EQ(SettingsLookup(withPreset, Mode::PresetFirst).getProxyIPAddress(), "10.0.0.1");
}

// The defaults depend on an initial configuration being there: with none, even ServerPort is ""
// and not "80". Four empty octets still get their three dots, hence "...". The scheme is "https"
// because an empty UseHttps is not "0".
TEST_F(SettingsLookupTest, WithoutInitialConfigurationEverythingIsEmpty) {
    env.removeInitialConfiguration();
    for (auto mode : {Mode::InstalledFirst, Mode::InitialOnly}) {
        auto l = lookup(mode);
        EXPECT_EQ(l.getServerPort(), "");
        EXPECT_EQ(l.getProxyPort(), "");
        EXPECT_EQ(l.getUseHttps(), "");
        EXPECT_EQ(l.getServerIPAddress(), "...");
        EXPECT_EQ(l.getInitLocalServerIPAddress(), "...");
        EXPECT_EQ(l.getHttpString(), "https");
    }
}

TEST_F(SettingsLookupTest, PartialQuadrupleFallsBackWhole) {
    env.setInitialConfiguration(
        {{"ProxyIP1", "10"}, {"ProxyIP2", "1"}, {"ProxyIP3", "2"}, {"ProxyIP4", "3"}});
    env.setInstalledPreferences({{"ProxyIP1", "192"}, {"ProxyIP2", "168"}, {"ProxyIP4", "9"}});
    EXPECT_EQ(lookup(Mode::InstalledFirst).getProxyIPAddress(), "10.1.2.3");
    // Now ProxyIP3 is present but empty. The quadruple counts as complete and is joined as it
    // stands, giving "192.168..9".
    env.setInstalledPreferences(
        {{"ProxyIP1", "192"}, {"ProxyIP2", "168"}, {"ProxyIP3", ""}, {"ProxyIP4", "9"}});
    EXPECT_EQ(lookup(Mode::InstalledFirst).getProxyIPAddress(), "192.168..9");
    EXPECT_EQ(lookup(Mode::InitialOnly).getProxyIPAddress(), "10.1.2.3");
}

// The saved proxy is an address for libcurl, which reads a zero-led octet as octal; the octets
// themselves stay as saved.
TEST_F(SettingsLookupTest, SavedOctetsMakeADecimalAddress) {
    // Leading zeros go and the digits are read as decimal: "010" becomes 10, "000" becomes 0, "08"
    // becomes 8 and "001" becomes 1.
    env.setInitialConfiguration(
        {{"ProxyIP1", "010"}, {"ProxyIP2", "000"}, {"ProxyIP3", "08"}, {"ProxyIP4", "001"}});
    env.setInstalledPreferences(
        {{"ProxyIP1", "192"}, {"ProxyIP2", "168"}, {"ProxyIP3", "001"}, {"ProxyIP4", "010"}});
    EXPECT_EQ(lookup(Mode::InstalledFirst).getProxyIPAddress(), "192.168.1.10");
    // The getter for a single octet skips that conversion, so a field filled from it shows what
    // was saved.
    EXPECT_EQ(lookup(Mode::InstalledFirst).getProxyIPAddress3(), "001");
    EXPECT_EQ(lookup(Mode::InitialOnly).getProxyIPAddress(), "10.0.8.1");
}

// The stored text is compared, not parsed: "00" and " 0" are zero as numbers but still give https,
// and so does an empty value.
TEST_F(SettingsLookupTest, HttpStringIsHttpOnlyForExactlyZero) {
    struct Case {
        const char* stored;
        const char* scheme;
    } cases[] = {{"0", "http"}, {"1", "https"}, {"", "https"}, {"00", "https"}, {" 0", "https"}};
    for (const auto& c : cases) {
        env.setInstalledPreferences({{"UseHttps", c.stored}});
        EXPECT_EQ(lookup(Mode::InstalledFirst).getHttpString(), c.scheme) << '"' << c.stored << '"';
    }
}

TEST_F(SettingsLookupTest, EveryCallReadsTheFileAfresh) {
    env.setInitialConfiguration({});
    // One lookup object is kept across the write below; a value cached at construction or at the
    // first call would leave the second answer empty.
    auto l = lookup(Mode::InstalledFirst);
    EXPECT_EQ(l.getPrintUID(), "");
    env.setInstalledPreferences({{"UID", "12345"}});
    EXPECT_EQ(l.getPrintUID(), "12345");
}

TEST_F(SettingsLookupTest, UnreadableInstalledFileFallsBackToInitial) {
    env.setInitialConfiguration({{"ServerName", "init"}});
    // An empty file, plain text, XML cut off inside a key and a binary list that ends after its
    // header. A file that can't be parsed counts as absent, so the initial value answers.
    for (const std::string bytes :
         {"", "garbage", "<?xml version=\"1.0\"?><plist><dict><key>Ser", "bplist00\x01\x02"}) {
        env.writeInstalledPreferencesBytes(bytes);
        EXPECT_EQ(lookup(Mode::InstalledFirst).getServerName(), "init");
    }
}

// Reading and writing use different folders: installed preferences are read below the home
// directory, while new files go to the environment's write directory, "/tmp/" unless it is set.
TEST_F(SettingsLookupTest, Directories) {
    auto l = lookup(Mode::InstalledFirst);
    EXPECT_EQ(l.getReadPreferenceDirectory(),
              env.environment().homeDirectory + "/Library/Preferences/");
    EXPECT_EQ(l.getWritePreferenceDirectory(), env.environment().writeDirectory);
    EXPECT_EQ(platform::Environment{}.writeDirectory, "/tmp/");
}

}  // namespace
}  // namespace bx::settings
