// The preferences window driven through its control models, as a user would.

#include <gtest/gtest.h>

#include <map>

#include "app/text_keys.h"
#include "platform/log.h"
#include "platform/property_list.h"
#include "preferences/input_filter.h"
#include "preferences/setting_window.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::preferences {
namespace {

namespace t = app::text;

// The order shows in the results. An octet is cut to three characters: a123 becomes a12 and then
// 12, where cleaning first would give 123. A port is cut to five: 1x23456 becomes 1x234 and then
// 1234. A number that is still too large is lowered to 255 or 65535.
TEST(PreferencesInputFilter, CutsBeforeItCleans) {
    using K = FieldKind;
    struct Case {
        FieldKind kind;
        const char* typed;
        const char* shown;
    } cases[] = {
        {K::Octet, "2567", "255"},  // cut to 256, then bounded
        {K::Octet, "1a2b", "12"},   // cut to 1a2, then cleaned
        {K::Octet, "a123", "12"},
        {K::Octet, "12x", "12"},
        {K::Octet, "007", "007"},
        {K::Octet, "", ""},
        {K::Octet, "1中2", "12"},  // three characters, whatever their bytes
        {K::Port, "70000", "65535"},
        {K::Port, "123456", "12345"},
        {K::Port, "1x23456", "1234"},
        {K::Port, "65535", "65535"},
        {K::Text, "Acme 12a3 \"Co\"", "Acme 12a3 \"Co\""},
        {K::Secret, "p4ss!", "p4ss!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filterFieldText(c.kind, c.typed), c.shown)
            << static_cast<int>(c.kind) << " typed " << c.typed;
    }
}

// Puts a SettingWindow on fake services. The base supplies the services, alerts, scripts and
// waiter that the tests inspect; the environment, the log capture and the window live here. A test
// writes its preferences, then calls load() or loadValid(), and then acts on the controls.
class PreferencesFormTest : public ::testing::Test, protected test::FakeServices {
  protected:
    PreferencesFormTest() {
        // Both languages must be in the test bundle before useLanguage() loads a string table from
        // it. The default is Chinese, so the window texts expected below are Chinese unless a test
        // switches.
        env.copyResource("en.lproj");
        env.copyResource("zh-Hans.lproj");
        services.environment = env.environment();
        useLanguage("zh-Hans");
    }

    void useLanguage(const char* language) {
        services.strings = platform::StringTable::load(env.environment().bundle, {language});
    }

    SettingWindow& load() {
        // Replaces a window made earlier in the test, so a reference returned by a previous call
        // must not be used again.
        form = std::make_unique<SettingWindow>(services);
        form->windowDidLoad();
        form->window.show();
        return *form;
    }

    // The form filled so that OK passes every check.
    SettingWindow& loadValid() {
        // The server port must not be blank, and the flags switch off the checks on the proxy port
        // and the local port. They are written as 0 because an empty flag loads as on.
        env.setInstalledPreferences({{"ServerPort", "80"},
                                     {"UseProxy", "0"},
                                     {"UseLocalServer", "0"},
                                     {"UseHttpsForLocalServer", "0"}});
        return load();
    }

    // Reads the saved file back from disk. No value means that no readable file is there, which
    // the tests take as nothing saved.
    std::optional<platform::StringDictionary> written() const {
        return platform::readStringDictionary(env.writtenPreferencesPath());
    }

    test::TestEnvironment env;
    platform::LogCapture log;
    // Declared last and therefore destroyed first, while the environment and the services it was
    // built with still exist.
    std::unique_ptr<SettingWindow> form;
};

TEST_F(PreferencesFormTest, LoadsEveryFieldInstalledFirstAndGreysNothing) {
    // CorpName is in both sources and the installed Acme answers; ProxyPort is only here, so 3128
    // comes from the initial configuration.
    env.setInitialConfiguration({{"CorpName", "Initial Corp"}, {"ProxyPort", "3128"}});
    env.setInstalledPreferences({{"CorpName", "Acme"},
                                 {"ServerIP1", "192"},
                                 {"ServerIP4", "20"},
                                 {"UseHttps", ""},
                                 {"UseProxy", "0"},
                                 {"UseLocalServer", "0"},
                                 {"UseHttpsForLocalServer", "1"},
                                 {"LocalServerPort", "443"}});
    auto& form = load();
    EXPECT_EQ(form.txtFldCorpName.text(), "Acme");
    EXPECT_EQ(form.txtFldServerIP1.text(), "192");
    EXPECT_EQ(form.txtFldServerIP4.text(), "20");
    EXPECT_EQ(form.txtFldServerIP2.text(), "0") << "a missing octet falls back on its own";
    EXPECT_EQ(form.txtFldProxyPort.text(), "3128");
    EXPECT_TRUE(form.btnChkHttps.isOn()) << "an empty flag loads on";
    EXPECT_FALSE(form.btnChkProxy.isOn());
    EXPECT_FALSE(form.btnChkLocalServer.isOn());
    EXPECT_TRUE(form.btnChkHttpsForLocalServer.isOn());
    EXPECT_FALSE(form.txtFldLocalServerPort.enabled()) << "HTTPS fixes the local port";
    EXPECT_TRUE(form.btnCancel.hidden());
    // The proxy and local server fields stay editable with their boxes off.
    for (auto* field : {&form.txtFldProxyIP1, &form.txtFldProxyPort, &form.txtFldUserName,
                        &form.txtFldPassword, &form.txtFldLocalServerIP1}) {
        EXPECT_TRUE(field->enabled()) << field->identifier();
    }
    EXPECT_TRUE(form.txtFldPassword.secure());
    for (const auto& field : form.fields()) {
        // field.text is a pointer to a member and null for a check box, so the && tests it before
        // it is followed. The comparison works both ways: a secret field must hide its text and no
        // other field may.
        EXPECT_EQ(field.kind == FieldKind::Secret, field.text && (form.*field.text).secure())
            << field.outlet;
    }
    EXPECT_NE(form.printerInstaller, nullptr);
    EXPECT_EQ(form.window.title(), "偏好设置");
    EXPECT_EQ(form.window.defaultButton(), &form.btnOK);

    // Every outlet once, the table's fields among them.
    std::set<std::string> names;
    for (const auto& [name, control] : form.outlets()) {
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_NE(control, nullptr) << name;
    }
    // Besides the fields of the table there are 22 more outlets; adding or dropping a control
    // outside the table changes this sum.
    EXPECT_EQ(names.size(), form.fields().size() + 22);
}

// OK saves the DingTalk user ID the window shows: the saved one, until a QR sign-in's Confirm
// writes another into viewUserID. The sign-in window goes when this window closes.
TEST_F(PreferencesFormTest, OkSavesTheShownDingUIDAndClosingTakesTheSignInWindow) {
    env.setInstalledPreferences({{"ServerPort", "80"},
                                 {"ServerIP1", "10"},
                                 {"ServerIP2", "0"},
                                 {"ServerIP3", "0"},
                                 {"ServerIP4", "7"},
                                 {"CorpName", "Acme"},
                                 {"UseHttps", "1"},
                                 {"UseProxy", "0"},
                                 {"UseLocalServer", "0"},
                                 {"UseHttpsForLocalServer", "0"},
                                 {"DingUID", "ding-7"}});
    auto& form = load();
    EXPECT_EQ(form.viewUserID.text(), "ding-7");
    EXPECT_EQ(form.viewUserName.text(), "");

    // The sign-in window takes the connection as the form shows it, saved or not.
    form.txtFldServerPort.userEditText("8443");
    form.btnScanQRCode.userClick();
    ASSERT_NE(form.qrSignIn, nullptr);
    EXPECT_EQ(form.qrSignIn->strHttp, "https");
    EXPECT_EQ(form.qrSignIn->strServerIPAddress, "10.0.0.7:8443");
    EXPECT_EQ(form.qrSignIn->strCorpName, "Acme");
    EXPECT_EQ(form.qrSignIn->strUseProxy, "0");
    // The sign-in window holds the address of this form's own control, so it must not outlive the
    // form.
    EXPECT_EQ(form.qrSignIn->viewUserID, &form.viewUserID);

    form.viewUserID.setText("scanned-id");  // what the sign-in's Confirm does
    form.btnOK.userClick();
    EXPECT_FALSE(form.window.visible());
    EXPECT_EQ(form.qrSignIn, nullptr);
    auto file = written();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->at("DingUID"), "scanned-id");
}

TEST_F(PreferencesFormTest, EveryFieldHasASpokenName) {
    useLanguage("en");
    auto& form = load();
    EXPECT_EQ(form.txtFldProxyIP2.accessibilityLabel(), "Proxy address, part 2 of 4");
    EXPECT_EQ(form.txtFldServerIP4.accessibilityLabel(), "Print server address, part 4 of 4");
    EXPECT_EQ(form.txtFldLocalServerPort.accessibilityLabel(), "Local server port");
    for (const auto& field : form.fields()) {
        // A row has either a text field, which speaks its accessibility label, or a check box,
        // which speaks its title.
        const std::string spoken =
            field.text ? (form.*field.text).accessibilityLabel() : (form.*field.flag).title();
        EXPECT_FALSE(spoken.empty()) << field.outlet;
    }
}

TEST_F(PreferencesFormTest, TypingIsFilteredAndTheLocalHttpsBoxTiesThePort) {
    // HTTPS starts off so that the local port field is open to typing, which the loop below needs.
    env.setInstalledPreferences({{"UseHttpsForLocalServer", "0"}, {"LocalServerPort", "8080"}});
    auto& form = load();
    form.txtFldServerIP3.userEditText("1a2b");
    form.txtFldProxyPort.userEditText("1x23456");
    form.txtFldCorpName.userEditText("Acme 1a2b");
    EXPECT_EQ(form.txtFldServerIP3.text(), "12");
    EXPECT_EQ(form.txtFldProxyPort.text(), "1234");
    EXPECT_EQ(form.txtFldCorpName.text(), "Acme 1a2b");
    // Every field of the form, typed into alike.
    const std::string typed = "1a2b3c4d5e6f";
    // An octet keeps 1a2 and shows 12, a port keeps 1a2b3 and shows 123, and plain and secret text
    // stay as typed.
    std::map<std::string, std::string> shown = {
        {"txtFldCorpName", typed}, {"txtFldServerPort", "123"}, {"txtFldProxyPort", "123"},
        {"txtFldUserName", typed}, {"txtFldPassword", typed},   {"txtFldLocalServerPort", "123"},
    };
    for (const char* address : {"txtFldServerIP", "txtFldProxyIP", "txtFldLocalServerIP"}) {
        for (int part = 1; part <= 4; ++part) shown[address + std::to_string(part)] = "12";
    }
    std::size_t textFields = 0;
    for (const auto& field : form.fields()) {
        if (!field.text) continue;
        ++textFields;
        (form.*field.text).userEditText(typed);
        ASSERT_TRUE(shown.count(field.outlet)) << field.outlet;
        EXPECT_EQ((form.*field.text).text(), shown.at(field.outlet)) << field.outlet;
    }
    // The map holds 18 names, six listed above and twelve octets. The loop proves that no field is
    // unexpected; the equal counts prove that none of the 18 is missing from the form's table.
    EXPECT_EQ(textFields, shown.size());

    EXPECT_TRUE(form.txtFldLocalServerPort.enabled());
    // On fixes the port at 443 and locks the field; off opens it but leaves it empty. Neither the
    // 123 typed in the loop nor the 8080 from the file comes back.
    form.btnChkHttpsForLocalServer.userToggle();
    EXPECT_EQ(form.txtFldLocalServerPort.text(), "443");
    EXPECT_FALSE(form.txtFldLocalServerPort.enabled());
    form.btnChkHttpsForLocalServer.userToggle();
    EXPECT_EQ(form.txtFldLocalServerPort.text(), "");
    EXPECT_TRUE(form.txtFldLocalServerPort.enabled());
}

// The checks run in order; the first that fails logs, alerts and keeps the window as it was.
TEST_F(PreferencesFormTest, OkChecksInOrderWithTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(SettingWindow&)> edit;
        const char* logLine;
        const char* message;
        const char* informative;
    } cases[] = {
        {"blank server port, before a blank proxy port",
         [](SettingWindow& f) {
             // Both ports are blank with the proxy on, but only the server port is reported: its
             // check comes first and stops the rest.
             f.txtFldServerPort.userEditText("");
             f.btnChkProxy.userToggle();
             f.txtFldProxyPort.userEditText("");
         },
         "[ERROR] Server port should not be blank.", "云服务器端口错误",
         "云服务器端口不可设置为空。"},
        {"blank proxy port with the proxy on",
         [](SettingWindow& f) {
             // Here the proxy port and the local port are both blank, and the proxy's check comes
             // first.
             f.btnChkProxy.userToggle();
             f.txtFldProxyPort.userEditText("");
             f.btnChkLocalServer.userToggle();
             f.txtFldLocalServerPort.userEditText("");
         },
         "[ERROR] Proxy port should not be blank when \"Use Proxy\" is selected.", "代理端口错误",
         "当\"使用代理\"被勾选时，代理端口不可设置为空。"},
        {"blank local port with the local server on",
         [](SettingWindow& f) {
             f.btnChkLocalServer.userToggle();
             f.btnChkHttpsForLocalServer.userToggle();
             f.btnChkHttpsForLocalServer.userToggle();  // off again: the port is emptied
         },
         "[ERROR] Local server port should not be blank when \"Use Local Server\" is selected.",
         "本地服务器端口错误", "当\"启用本地服务器\"被勾选时，本地服务器端口不可设置为空。"},
        {"HTTPS local port other than 443, local server off",
         [](SettingWindow& f) {
             // The box sets 443 and greys the field, so the case opens it by hand to get 8443 in.
             // The local server stays off, which shows that this check, unlike the blank one, does
             // not depend on it.
             f.btnChkHttpsForLocalServer.userToggle();
             f.txtFldLocalServerPort.setEnabled(true);
             f.txtFldLocalServerPort.userEditText("8443");
         },
         "[ERROR] Local server port should be 443 when \"Use Https\" is selected.",
         "本地服务器端口错误", "当\"使用HTTPS\"被勾选时，本地服务器端口需要设置为\"443\"。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one environment. That works because none of them saves, so each starts
        // again from the same installed values and a new window.
        auto& form = loadValid();
        c.edit(form);
        // Taken after the edit, so the comparison below shows that a refused OK changes nothing
        // the user entered.
        const auto before = form.formSettings();
        // Cleared after loading and editing, so the exact checks below count only what the click
        // on OK produces.
        log.clear();
        alerts.shown.clear();
        form.btnOK.userClick();
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine});
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].style, platform::AlertStyle::Informational);
        EXPECT_EQ(alerts.shown[0].messageText, c.message);
        EXPECT_EQ(alerts.shown[0].informativeText, c.informative);
        EXPECT_TRUE(form.window.visible());
        EXPECT_EQ(form.formSettings(), before);
        EXPECT_FALSE(written().has_value());
    }

    // Turning the HTTPS box off empties the port: with the local server off, OK passes.
    auto& form = loadValid();
    // Each box goes on and off again. The local port ends up empty and the proxy port is blanked,
    // yet OK passes, because a blank port here matters only while its server or proxy box is on.
    form.btnChkHttpsForLocalServer.userToggle();
    form.btnChkHttpsForLocalServer.userToggle();
    form.btnChkProxy.userToggle();
    form.btnChkProxy.userToggle();
    form.txtFldProxyPort.userEditText("");
    form.btnOK.userClick();
    EXPECT_FALSE(form.window.visible());
    // A blank field is saved as an empty string; its key is not left out.
    EXPECT_EQ(written()->at("ProxyPort"), "");
}

TEST_F(PreferencesFormTest, OkSavesTheFormWhileWaitingAndCloses) {
    // UID, PrinterDescription and DingUID are not among the form's settings, so finding them
    // afterwards shows that the save keeps what the form does not edit.
    env.setInstalledPreferences({{"ServerPort", "80"},
                                 {"UseProxy", "0"},
                                 {"UseLocalServer", "0"},
                                 {"UseHttpsForLocalServer", "0"},
                                 {"ProxyPort", "3128"},
                                 {"UID", "10001"},
                                 {"PrinterDescription", "Office PDF"},
                                 {"DingUID", "ding-7"}});
    auto& form = load();
    form.txtFldCorpName.userEditText("Acme");
    form.txtFldServerIP1.userEditText("192");
    form.btnChkProxy.userToggle();
    form.txtFldPassword.userEditText("Pr0xySecretWord");
    form.btnOK.userClick();

    EXPECT_FALSE(form.window.visible());
    EXPECT_EQ(scripts.runsOf("CopyPlist.sh"), 1u);
    EXPECT_EQ(waiter.statuses, std::vector<std::string>{"正在等待管理员授权…"});
    auto file = written();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->at("CorpName"), "Acme");
    EXPECT_EQ(file->at("ServerIP1"), "192");
    EXPECT_EQ(file->at("UseProxy"), "1");
    EXPECT_EQ(file->at("Password"), "Pr0xySecretWord");
    EXPECT_EQ(file->at("DingUID"), "ding-7");
    EXPECT_EQ(file->at("UID"), "10001") << "the print user ID the setup window saved stays";
    EXPECT_EQ(file->at("PrinterDescription"), "Office PDF");
    // The form gives 22 keys and DingUID makes 23; UID and PrinterDescription bring the file to
    // 25.
    EXPECT_EQ(file->size(), 25u) << "the 23 and the two keys of the setup window";
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(log.lines().back(),
              "Succeeded to copy file com.selbo.Bexomer.plist to /Library/Preferences/ and "
              "~/Library/Preferences/ .");

    std::vector<std::string> keys;
    for (const auto& entry : form.formSettings()) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"CorpName",
                                              "ServerIP1",
                                              "ServerIP2",
                                              "ServerIP3",
                                              "ServerIP4",
                                              "ServerPort",
                                              "UseHttps",
                                              "UseProxy",
                                              "ProxyIP1",
                                              "ProxyIP2",
                                              "ProxyIP3",
                                              "ProxyIP4",
                                              "ProxyPort",
                                              "UserName",
                                              "Password",
                                              "UseLocalServer",
                                              "UseHttpsForLocalServer",
                                              "LocalServerIP1",
                                              "LocalServerIP2",
                                              "LocalServerIP3",
                                              "LocalServerIP4",
                                              "LocalServerPort"}));
}

TEST_F(PreferencesFormTest, SaveThatFailsWarnsAndKeepsTheWindow) {
    auto& form = loadValid();
    // The prepared failure serves the first run only, so the second click below succeeds without
    // another answer being set.
    scripts.answer(test::FakeScriptHost::failed(-128, "User canceled."));
    form.btnOK.userClick();
    EXPECT_TRUE(form.window.visible());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "设置未保存");
    EXPECT_EQ(log.lines().back(),
              "Failed to copy file com.selbo.Bexomer.plist to /Library/Preferences/ and "
              "~/Library/Preferences/ .");

    // Tried again, it goes through.
    form.btnOK.userClick();
    EXPECT_FALSE(form.window.visible());
}

TEST_F(PreferencesFormTest, NoSaveWhileAnInstallRunTakesTheTemporaryFile) {
    auto& form = loadValid();
    bool installing = true;
    // The window asks this at each click. The flag is captured by reference, so changing it below
    // lets the second click through on the same window.
    form.installRunInProgress = [&] { return installing; };
    form.btnOK.userClick();
    EXPECT_TRUE(form.window.visible());
    EXPECT_FALSE(written().has_value());
    // The refusal comes before the script host is reached, so no script is run for a save that
    // cannot go ahead.
    EXPECT_EQ(scripts.sources().size(), 0u);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "正在安装打印机");

    installing = false;
    form.btnOK.userClick();
    EXPECT_FALSE(form.window.visible());
    EXPECT_TRUE(written().has_value());
}

TEST_F(PreferencesFormTest, ClosingAndCancelSaveNothing) {
    auto& form = loadValid();
    form.txtFldCorpName.userEditText("Changed");
    // An unsaved edit does not hold the window back or raise an alert; the change is simply
    // dropped.
    EXPECT_TRUE(form.windowShouldClose());
    form.performClose();
    EXPECT_FALSE(form.window.visible());
    form.window.show();
    form.btnCancel.performAction();  // hidden, but its action still closes
    EXPECT_FALSE(form.window.visible());
    EXPECT_FALSE(written().has_value());
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(scripts.sources().empty());
}

}  // namespace
}  // namespace bx::preferences
