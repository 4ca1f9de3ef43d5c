// Both forms with settings the organisation manages, driven through their control models as a
// user would.

#include <gtest/gtest.h>

#include "preferences/setting_window.h"
#include "setup/view_controller.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx {
namespace {

using Level = test::TestEnvironment::ManagedLevel;

// Holds one environment and at most one form of each kind over shared fake services. A test writes
// its settings into env first and loads the form after, because the fields take their values on
// loading.
class ManagedFormsTest : public ::testing::Test, protected test::FakeServices {
  protected:
    // Both languages' tables are copied in, but none is loaded here: until useLanguage is called,
    // texts come out as their keys, which one test relies on.
    ManagedFormsTest() {
        env.copyResource("en.lproj");
        env.copyResource("zh-Hans.lproj");
        services.environment = env.environment();
    }
    void useLanguage(const char* language) {
        services.strings = platform::StringTable::load(env.environment().bundle, {language});
    }
    // Replaces any earlier setup form, so a reference from a previous call dangles after this one.
    // The edition goes into services before the form is built from them.
    setup::ViewController& loadSetup(app::Edition edition) {
        services.edition = edition;
        setupForm = std::make_unique<setup::ViewController>(services);
        setupForm->viewDidLoad();
        setupForm->viewWillAppear();
        return *setupForm;
    }
    preferences::SettingWindow& loadPreferences() {
        preferencesForm = std::make_unique<preferences::SettingWindow>(services);
        preferencesForm->windowDidLoad();
        // Shown by hand, so that a later check for a hidden window proves that the form closed it.
        preferencesForm->window.show();
        return *preferencesForm;
    }

    test::TestEnvironment env;
    std::unique_ptr<setup::ViewController> setupForm;
    std::unique_ptr<preferences::SettingWindow> preferencesForm;
};

// What a locked field shows, says and takes, in both languages.
TEST_F(ManagedFormsTest, SetupFormLocksExactlyTheManagedFields) {
    // The managed server name must win over this one, while ProxyPort stays unmanaged and open to
    // the user.
    env.setInitialConfiguration({{"ServerName", "initial.example"}, {"ProxyPort", "8080"}});
    env.setManagedPreferences(Level::Computer,
                              {{"ServerName", "print.corp.example"}, {"UseProxy", "1"}});
    // Managed values come from two levels here, and both must reach the form and lock their
    // fields.
    env.setManagedPreferences(Level::User, {{"UID", "10086"}});
    struct Case {
        const char* language;
        const char* toolTip;
        const char* serverSpoken;
        const char* proxySpoken;
    } cases[] = {
        {"en", "Your organization manages this setting. It can’t be changed here.",
         "Server address, set by your organization",
         "Use a proxy server, set by your organization"},
        {"zh-Hans", "此设置由您的组织管理，无法在此更改。", "服务器地址（由您的组织设置）",
         "使用代理服务器（由您的组织设置）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        useLanguage(c.language);
        auto& form = loadSetup(app::Edition::Installer);
        EXPECT_EQ(form.txtServerName.text(), "print.corp.example");
        EXPECT_EQ(form.txtPrintUserID.text(), "10086");
        EXPECT_TRUE(form.btnChkProxy.isOn());
        // The casts give the list one element type; text fields and a check box would not deduce
        // to a common pointer by themselves.
        for (const platform::Control* locked :
             {static_cast<const platform::Control*>(&form.txtServerName),
              static_cast<const platform::Control*>(&form.txtPrintUserID),
              static_cast<const platform::Control*>(&form.btnChkProxy)}) {
            EXPECT_TRUE(locked->locked());
            EXPECT_EQ(locked->toolTip(), c.toolTip);
        }
        EXPECT_EQ(form.txtServerName.accessibilityLabel(), c.serverSpoken);
        EXPECT_EQ(form.btnChkProxy.accessibilityLabel(), c.proxySpoken);

        // The user cannot change them...
        form.txtServerName.userEditText("evil.example");
        form.txtPrintUserID.userEditText("1");
        form.btnChkProxy.userToggle();
        EXPECT_EQ(form.txtServerName.text(), "print.corp.example");
        EXPECT_EQ(form.txtPrintUserID.text(), "10086");
        EXPECT_TRUE(form.btnChkProxy.isOn());
        // ...but every other field, as before.
        for (const auto& field : setup::ViewController::fields()) {
            const std::string key = field.settingKey;
            // Skips exactly the three managed keys, so a field added to the table is checked for
            // being unlocked without a change here.
            if (key == "ServerName" || key == "UID" || key == "UseProxy") continue;
            // Each entry carries either a text field or a flag as a pointer to member; a null text
            // means the flag is the one to use.
            const platform::Control& control =
                field.text ? static_cast<const platform::Control&>(form.*field.text)
                           : static_cast<const platform::Control&>(form.*field.flag);
            EXPECT_FALSE(control.locked()) << key;
            EXPECT_TRUE(control.toolTip().empty()) << key;
        }
        form.txtFldProxyPort.userEditText("3128");
        EXPECT_EQ(form.txtFldProxyPort.text(), "3128");
        form.btnChkHttps.userToggle();
        EXPECT_FALSE(form.btnChkHttps.isOn());
    }
}

// The blank checks and the save see the managed values: a print user ID the organisation sets
// passes the check the blank installed one would fail, and is what is saved.
TEST_F(ManagedFormsTest, SetupChecksAndSaveSeeManagedValues) {
    // Installed values leave both the server name and the user ID blank; the remaining entries
    // keep the port filled and switch HTTPS and the proxy off.
    env.setInstalledPreferences({{"ServerName", ""},
                                 {"UID", ""},
                                 {"ServerPort", "80"},
                                 {"UseHttps", "0"},
                                 {"UseProxy", "0"}});
    env.setManagedPreferences(Level::Computer, {{"ServerName", ""}, {"UID", "10086"}});
    auto& form = loadSetup(app::Edition::Settings);
    // A blank server name the organisation forces still stops the save.
    EXPECT_FALSE(form.checkUISettingIsNotEmpty());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "WarnningTitleServerIP");  // no table loaded

    // Only the server name differs from the first round, so it alone decides that the check now
    // passes.
    env.setManagedPreferences(Level::Computer,
                              {{"ServerName", "print.corp.example"}, {"UID", "10086"}});
    auto& managed = loadSetup(app::Edition::Settings);
    EXPECT_TRUE(managed.checkUISettingIsNotEmpty());
    // The form differs from the installed settings, which have both values blank, yet this counts
    // as no change: managed values are not edits by the user.
    EXPECT_FALSE(managed.IsSettingChanged());
    ASSERT_TRUE(managed.saveDingUIDToConfigPlist(false).saved());
    // Read back from the written file, so the managed values were really stored and not merely
    // shown.
    const auto written = platform::readStringDictionary(env.writtenPreferencesPath());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->at("ServerName"), "print.corp.example");
    EXPECT_EQ(written->at("UID"), "10086");
}

// HTTPS sets the server port; a port the organisation sets stays as it is.
TEST_F(ManagedFormsTest, HttpsDoesNotOverwriteAManagedPort) {
    env.setInitialConfiguration({{"UseHttps", "0"}, {"ServerPort", "80"}});
    env.setManagedPreferences(Level::Computer, {{"ServerPort", "8443"}});
    auto& form = loadSetup(app::Edition::Installer);
    form.btnChkHttps.userToggle();
    EXPECT_TRUE(form.btnChkHttps.isOn());
    EXPECT_EQ(form.txtFldServerPort.text(), "8443");

    // The same rule for the preferences window's local server, which has its own HTTPS flag and
    // port.
    env.setManagedPreferences(Level::Computer, {{"LocalServerPort", "8081"}});
    env.setInstalledPreferences({{"UseHttpsForLocalServer", "0"}});
    auto& prefs = loadPreferences();
    prefs.btnChkHttpsForLocalServer.userToggle();
    EXPECT_EQ(prefs.txtFldLocalServerPort.text(), "8081");
}

TEST_F(ManagedFormsTest, PreferencesFormLocksExactlyTheManagedFields) {
    // ServerIP1 is installed as 192 and managed as 10, so the 10 expected below shows which wins;
    // ServerPort and DingUID are left unmanaged.
    env.setInstalledPreferences({{"ServerIP1", "192"}, {"ServerPort", "80"}, {"DingUID", "old"}});
    env.setManagedPreferences(Level::Computer,
                              {{"ServerIP1", "10"}, {"UseHttps", "1"}, {"Password", "s3cret"}});
    struct Case {
        const char* language;
        const char* toolTip;
        const char* octetSpoken;
    } cases[] = {
        {"en", "Your organization manages this setting. It can’t be changed here.",
         "Print server address, part 1 of 4, set by your organization"},
        {"zh-Hans", "此设置由您的组织管理，无法在此更改。",
         "云服务器 IP 地址，第 1 部分，共 4 部分（由您的组织设置）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        useLanguage(c.language);
        auto& form = loadPreferences();
        EXPECT_EQ(form.txtFldServerIP1.text(), "10");
        EXPECT_EQ(form.txtFldPassword.text(), "s3cret");
        for (const platform::Control* locked :
             {static_cast<const platform::Control*>(&form.txtFldServerIP1),
              static_cast<const platform::Control*>(&form.btnChkHttps),
              static_cast<const platform::Control*>(&form.txtFldPassword)}) {
            EXPECT_TRUE(locked->locked());
            EXPECT_EQ(locked->toolTip(), c.toolTip);
        }
        EXPECT_EQ(form.txtFldServerIP1.accessibilityLabel(), c.octetSpoken);
        form.txtFldServerIP1.userEditText("99");
        form.btnChkHttps.userToggle();
        EXPECT_EQ(form.txtFldServerIP1.text(), "10");
        EXPECT_TRUE(form.btnChkHttps.isOn());

        for (const auto& field : preferences::SettingWindow::fields()) {
            const std::string key = field.settingKey;
            if (key == "ServerIP1" || key == "UseHttps" || key == "Password") continue;
            const platform::Control& control =
                field.text ? static_cast<const platform::Control&>(form.*field.text)
                           : static_cast<const platform::Control&>(form.*field.flag);
            EXPECT_FALSE(control.locked()) << key;
        }
        // One part of the address can be locked while the next stays editable, as each part is a
        // field with its own key.
        form.txtFldServerIP2.userEditText("20");
        EXPECT_EQ(form.txtFldServerIP2.text(), "20");
        // The DingTalk user ID is not managed: the QR sign-in stays open to the user.
        EXPECT_FALSE(form.btnScanQRCode.locked());
        EXPECT_FALSE(form.viewUserID.locked());
        EXPECT_EQ(form.viewUserID.text(), "old");
    }
}

TEST_F(ManagedFormsTest, AManagedDingTalkUserIDLocksTheSignIn) {
    useLanguage("en");
    env.setInstalledPreferences({{"DingUID", "old"}});
    // Setting this one ID has to lock two controls, the field that shows it and the button that
    // would replace it.
    env.setManagedPreferences(Level::User, {{"DingUID", "ding-corp"}});
    auto& form = loadPreferences();
    EXPECT_EQ(form.viewUserID.text(), "ding-corp");
    EXPECT_TRUE(form.viewUserID.locked());
    EXPECT_EQ(form.viewUserID.accessibilityLabel(), "DingTalk user ID, set by your organization");
    EXPECT_TRUE(form.btnScanQRCode.locked());
    EXPECT_EQ(form.btnScanQRCode.toolTip(),
              "Your organization sets the DingTalk user ID, so there is no signing in here.");
    // Clicking is only one way in, so the action itself must refuse as well; either one getting
    // through would leave qrSignIn set.
    form.btnScanQRCode.userClick();
    form.btnScanQRCode.performAction();  // a menu item or a key equivalent
    EXPECT_FALSE(form.qrSignIn);
}

// A window whose every field is managed still loads, checks and saves.
TEST_F(ManagedFormsTest, EveryFieldManaged) {
    useLanguage("en");
    // DingUID is added by hand with its own value. The last loop compares each pair with the file,
    // so the same key repeated with another value would fail there.
    platform::OrderedStringDictionary all = {{"DingUID", "ding"}};
    auto add = [&all](const char* key) {
        const std::string name = key;
        // Names containing "Port" get a number that fits a port, the rest "1", which also switches
        // a flag on: ServerPort would become 443, ServerIP1 becomes 1. The value depends on the
        // name alone, so a key that both forms list gets the same value twice.
        all.emplace_back(name, name.find("Port") != std::string::npos ? "443" : "1");
    };
    for (const auto& field : setup::ViewController::fields()) add(field.settingKey);
    for (const auto& field : preferences::SettingWindow::fields()) add(field.settingKey);
    env.setManagedPreferences(Level::Computer, all);
    // Generic because the two forms have different types and field tables; both tables offer the
    // same text and flag members.
    auto lockedCount = [](auto& form, auto fields) {
        std::size_t locked = 0;
        for (const auto& field : fields) {
            const platform::Control& control =
                field.text ? static_cast<const platform::Control&>(form.*field.text)
                           : static_cast<const platform::Control&>(form.*field.flag);
            locked += control.locked() ? 1 : 0;
        }
        return locked;
    };

    auto& setup = loadSetup(app::Edition::Settings);
    // Comparing with the table's size means that a single unlocked field fails the test, however
    // many there are.
    EXPECT_EQ(lockedCount(setup, setup::ViewController::fields()),
              setup::ViewController::fields().size());
    EXPECT_TRUE(setup.checkUISettingIsNotEmpty());
    EXPECT_FALSE(setup.IsSettingChanged());
    // Locking the fields must not reach the OK button, or the window could not be confirmed.
    EXPECT_FALSE(setup.buttonOkay.locked());

    auto& prefs = loadPreferences();
    EXPECT_EQ(lockedCount(prefs, preferences::SettingWindow::fields()),
              preferences::SettingWindow::fields().size());
    // The save shows in three ways: no alert, a closed window, and a file holding the managed
    // values.
    prefs.btnOK.userClick();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(prefs.window.visible());
    const auto written = platform::readStringDictionary(env.writtenPreferencesPath());
    ASSERT_TRUE(written);
    for (const auto& [key, value] : all) EXPECT_EQ(written->at(key), value) << key;
}

}  // namespace
}  // namespace bx
