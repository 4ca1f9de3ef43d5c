// The setup window checked against a print-server double on loopback, and its actions.

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "app/text_keys.h"
#include "install/install_progress.h"
#include "interface_names.h"
#include "net_test_fixture.h"
#include "platform/log.h"
#include "platform/property_list.h"
#include "setup/view_controller.h"
#include "support/fakes.h"

namespace bx::setup {
namespace {

namespace t = app::text;
using platform::InterfaceAddress;

// Creates the install progress view as the layout's segue would, and keeps it.
class RecordingNavigator : public app::Navigator {
  public:
    explicit RecordingNavigator(app::Services& services) : services_(services) {}
    // The view has to exist before prepare runs, because prepare fills in its fields through the
    // segue. Neither viewDidLoad nor viewDidAppear is called here, so a test can inspect what was
    // handed over without an install starting.
    void performSegue(const std::string& identifier,
                      const std::function<void(app::Segue&)>& prepare) override {
        identifiers.push_back(identifier);
        destination = std::make_unique<install::ViewController2>(services_);
        app::Segue segue{identifier, destination.get()};
        prepare(segue);
    }
    std::vector<std::string> identifiers;
    // Null until the first segue, and replaced by each later one.
    std::unique_ptr<install::ViewController2> destination;

  private:
    app::Services& services_;
};

// The bases bring the print-server double, the test folders and the recording fakes behind
// services. A test loads a form, works its controls as a user would, and then reads the outcome
// from the requests, alerts, log lines, written file and navigator.
class SetupFlowTest : public test::NetTest, protected test::FakeServices {
  protected:
    void SetUp() override {
        // gtest calls only this override, so the base's set-up has to be called by hand, before
        // env and port() are used below.
        NetTest::SetUp();
        // A configuration that passes the form's own checks and points at the double. Its UID is
        // the 10001 that later appears in the login, the written file and the progress view.
        env.setInitialConfiguration({{"PrinterDescription", "Office PDF"},
                                     {"ServerName", "127.0.0.1"},
                                     {"ServerPort", port()},
                                     {"UseHttps", "0"},
                                     {"UseProxy", "0"},
                                     {"UID", "10001"}});
        // Loopback comes first on purpose for the check: the address expected in requests is
        // en0's, so taking simply the first entry would show.
        interfaces.list =
            std::vector<InterfaceAddress>{{"lo", true, "127.0.0.1"}, {"en0", true, "192.0.2.10"}};
        services.environment = env.environment();
        services.navigator = &navigator;
    }

    // The edition is set before the form is built and its views load. Each call replaces the
    // former form, so a reference from an earlier load() must not be used afterwards.
    ViewController& load(app::Edition edition) {
        services.edition = edition;
        form = std::make_unique<ViewController>(services);
        form->viewDidLoad();
        form->viewWillAppear();
        form->window.show();
        return *form;
    }

    // Always HTTP 200, whatever the body says. The answer stays in force until it is set again or
    // the answers are reset.
    void answerServerIP(const std::string& body) {
        server.setAnswer("api/getServerIP", tools::ScriptedAnswer(200, body));
    }
    // Both values are pasted in as JSON strings without escaping, so they must hold no quotes or
    // backslashes. Tests that need a numeric or absent port write their JSON themselves.
    std::string handOut(const std::string& ip, const std::string& port) const {
        return R"({"code":200,"msg":"ok","data":{"ServerIP":")" + ip + R"(","Port":")" + port +
               R"("}})";
    }
    // Looks through every alert since the list was last cleared, so a loop must clear it before
    // each case. Finding the alert also checks its style and text; alerts with another title do
    // not count.
    bool failureAlertShown() const {
        for (const auto& alert : alerts.shown) {
            if (alert.messageText == t::ErrorTitle) {
                EXPECT_EQ(alert.style, platform::AlertStyle::Warning);
                EXPECT_EQ(alert.informativeText, t::ErrorPleaseCheckSettings);
                return true;
            }
        }
        return false;
    }
    // An empty result is how the tests see that no save took place.
    std::optional<platform::StringDictionary> written() const {
        return platform::readStringDictionary(env.writtenPreferencesPath());
    }

    // services belongs to a base class and is therefore complete when this member is built from
    // it.
    RecordingNavigator navigator{services};
    // Declared last so that it is destroyed first, while the navigator and the fakes it reaches
    // through services still exist.
    std::unique_ptr<ViewController> form;
};

TEST_F(SetupFlowTest, AsksForTheServerAddressThenLogsInThere) {
    auto& setup = load(app::Edition::Installer);
    answerServerIP(handOut("127.0.0.1", "9100"));
    EXPECT_TRUE(setup.isServerIPAddressAccesible());

    // The key and the address travel twice, in the request target and in the JSON body, and both
    // places are checked.
    auto ask = onlyRequestTo("api/getServerIP");
    EXPECT_EQ(ask.requestLine(),
              "POST /api/getServerIP?AccessKey=" + std::string(test::kTestServerAccessKey) +
                  "?IP=192.0.2.10 HTTP/1.1");
    EXPECT_EQ(ask.header("Content-Type"), "application/json;charset=UTF-8");
    auto body = nlohmann::json::parse(ask.body);
    EXPECT_EQ(body["AccessKey"], test::kTestServerAccessKey);
    EXPECT_EQ(body["IP"], "192.0.2.10");

    auto login = onlyRequestTo("vorundUserLogin");
    // The login likewise sends one string as both query and body. The alias is present but empty,
    // and the pincode is the configured UID.
    const std::string query = "accesskey=" + std::string(test::kTestServerAccessKey) +
                              "&DomAliasOrName=&UserPincode=10001";
    EXPECT_EQ(login.target, "/vorundUserLogin?" + query);
    EXPECT_EQ(login.body, query);
    // The login reached the double although port 9100 was handed out: the handed-out address is
    // the login's host, while the handed-out port is only stored.
    EXPECT_EQ(setup.DistributedIP, "127.0.0.1");
    EXPECT_EQ(setup.DistributedIPPort, "9100");
    // One line for each answer, the address request's and the login's.
    EXPECT_EQ(logs.count("code=200,message="), 2u);
    EXPECT_FALSE(failureAlertShown());
}

TEST_F(SetupFlowTest, OnlyTheNumber200Passes) {
    auto& setup = load(app::Edition::Installer);
    // The verdict rests on the JSON member "code" being the number 200. The text "200" is refused
    // although HTTP said 200, and the number passes although HTTP said 500. A body that is no JSON
    // is logged with (null) for both values.
    struct Case {
        int status;
        const char* body;
        bool accepted;
        const char* logged;
    } cases[] = {
        {200, R"({"code":"200","msg":"text"})", false, "code=200,message=text"},
        {500, R"({"code":200,"msg":"ok","data":{"ServerIP":"127.0.0.1","Port":"1"}})", true,
         "code=200,message=ok"},
        {200, R"({"code":401,"msg":"bad key"})", false, "code=401,message=bad key"},
        {200, "<html>not json</html>", false, "code=(null),message=(null)"},
    };
    for (const auto& c : cases) {
        alerts.shown.clear();
        logs.clear();
        server.setAnswer("api/getServerIP", tools::ScriptedAnswer(c.status, c.body));
        EXPECT_EQ(setup.isServerIPAddressAccesible(), c.accepted) << c.body;
        // The alert and the result must agree: shown exactly when the check is refused.
        EXPECT_EQ(failureAlertShown(), !c.accepted) << c.body;
        EXPECT_TRUE(logs.contains(c.logged)) << c.body;
    }
}

TEST_F(SetupFlowTest, FailedLoginStillPassesAndKeepsTheEarlierAddress) {
    // The stored port goes from 1111 to 2222 with two good logins. The third answer offers 3333,
    // but its login is refused with 403, so 2222 stays while the check still returns true.
    auto& setup = load(app::Edition::Installer);
    answerServerIP(handOut("127.0.0.1", "1111"));
    ASSERT_TRUE(setup.isServerIPAddressAccesible());
    answerServerIP(handOut("127.0.0.1", "2222"));
    ASSERT_TRUE(setup.isServerIPAddressAccesible());
    EXPECT_EQ(setup.DistributedIPPort, "2222");  // the second success wins

    // Set only after the two good logins, since this answer applies to every login from here on.
    server.setAnswer("vorundUserLogin",
                     tools::ScriptedAnswer(200, R"({"code":403,"msg":"unknown user"})"));
    answerServerIP(handOut("127.0.0.1", "3333"));
    EXPECT_TRUE(setup.isServerIPAddressAccesible());
    EXPECT_EQ(setup.DistributedIPPort, "2222");
    EXPECT_TRUE(logs.contains("code=403,message=unknown user"));
}

// Any answer with the number 200 passes the check. The address handed out becomes the host of
// the login, which carries the access key and the print user ID: only four dotted octets get a
// login; for anything else no request goes out at all (the names and spellings below would
// reach the double on loopback if one did), a line says why and the earlier address stays.
// Without a usable port the login's own port is kept.
TEST_F(SetupFlowTest, EveryAnswerOf200PassesButOnlyADottedAddressGetsTheLogin) {
    auto& setup = load(app::Edition::Installer);
    // One good login first, so that there is an earlier address for the refused cases to keep.
    answerServerIP(handOut("127.0.0.1", "1111"));
    ASSERT_TRUE(setup.isServerIPAddressAccesible());
    const std::string noLogin = "[ERROR] The print server handed out no IPv4 address";
    // Among the refused addresses are octets with a leading zero, 256, three or five parts, and a
    // user, port or path around a good address. A port may come as JSON text or number: 9101 is
    // stored as "9101" and 65535 is accepted, while 0, 65536 and "80/x" fall back to the form's
    // port.
    struct Case {
        std::string data;        // the answer's "data", as JSON; empty: the answer has none
        const char* storedPort;  // after a login; nullptr: no login, the earlier address stays
    } cases[] = {
        {"", nullptr},
        {R"({"Port":"80"})", nullptr},
        {R"({"ServerIP":null,"Port":"80"})", nullptr},
        {R"({"ServerIP":"localhost","Port":"80"})", nullptr},
        {R"({"ServerIP":"010.0.0.1","Port":"80"})", nullptr},
        {R"({"ServerIP":"127.0.0.01","Port":"80"})", nullptr},
        {R"({"ServerIP":"user@127.0.0.1","Port":"80"})", nullptr},
        {R"({"ServerIP":"127.0.0.1/x?","Port":"80"})", nullptr},
        {R"({"ServerIP":"127.0.0.1:81","Port":"80"})", nullptr},
        {R"({"ServerIP":"256.0.0.1","Port":"80"})", nullptr},
        {R"({"ServerIP":"127.0.1","Port":"80"})", nullptr},
        {R"({"ServerIP":"127.0.0.0.1","Port":"80"})", nullptr},
        {R"({"ServerIP":" 127.0.0.1","Port":"80"})", nullptr},
        {R"({"ServerIP":"[::1]","Port":"80"})", nullptr},
        {R"({"ServerIP":"","Port":"80"})", nullptr},
        {R"({"ServerIP":"127.0.0.1","Port":"9100"})", "9100"},
        {R"({"ServerIP":"127.0.0.1","Port":9101})", "9101"},
        {R"({"ServerIP":"127.0.0.1","Port":"65535"})", "65535"},
        {R"({"ServerIP":"127.0.0.1"})", ""},  // the form's port, filled in below
        {R"({"ServerIP":"127.0.0.1","Port":null})", ""},
        {R"({"ServerIP":"127.0.0.1","Port":"0"})", ""},
        {R"({"ServerIP":"127.0.0.1","Port":"65536"})", ""},
        {R"({"ServerIP":"127.0.0.1","Port":"80/x"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        alerts.shown.clear();
        logs.clear();
        // Without this the request counts below would include the logins of earlier cases.
        server.clearRequests();
        setup.DistributedIPPort = "1111";
        const auto earlier = std::make_pair(setup.DistributedIP, setup.DistributedIPPort);
        // Empty data gives an answer without the member at all, which is a different case from
        // "data" holding an empty object or null.
        answerServerIP(c.data.empty() ? std::string(R"({"code":200,"msg":"ok"})")
                                      : R"({"code":200,"msg":"ok","data":)" + c.data + "}");
        EXPECT_TRUE(setup.isServerIPAddressAccesible());
        EXPECT_FALSE(failureAlertShown());
        EXPECT_TRUE(logs.contains("code=200,message=ok"));
        const bool loggedIn = c.storedPort != nullptr;
        EXPECT_EQ(server.requestsTo("vorundUserLogin").size(), loggedIn ? 1u : 0u);
        EXPECT_EQ(logs.contains(noLogin), !loggedIn);
        if (loggedIn) {
            EXPECT_EQ(setup.DistributedIP, "127.0.0.1");
            // The dereference tests the first character: "" means that the form's port is
            // expected, any other text is the port itself. It is reached only when storedPort is
            // not null.
            EXPECT_EQ(setup.DistributedIPPort, *c.storedPort ? c.storedPort : port());
        } else {
            EXPECT_EQ(std::make_pair(setup.DistributedIP, setup.DistributedIPPort), earlier);
        }
    }
}

TEST_F(SetupFlowTest, InterfaceChoiceDecidesTheAddressSent) {
    // The form is loaded once; the list set in each round takes effect because the interfaces are
    // read again at every check.
    auto& setup = load(app::Edition::Installer);
    // sent is "" when no request may go out.
    std::vector<test::InterfaceChoiceCase> cases = {
        {{{"lo", true, "127.0.0.1"}}, ""},
        {{{"en0", false, std::nullopt}, {"en0", true, std::nullopt}, {"en1", true, "10.0.0.7"}},
         "10.0.0.7"},
        {{{"en0", true, "10.0.0.1"}, {"en1", true, "10.0.0.2"}}, "10.0.0.1"},
    };
    std::ranges::copy(test::osInterfaceChoiceCases(), std::back_inserter(cases));
    for (const auto& c : cases) {
        interfaces.list = c.list;
        server.clearRequests();
        alerts.shown.clear();
        const bool accepted = setup.isServerIPAddressAccesible();
        auto asked = server.requestsTo("api/getServerIP");
        // With no address to send, the check fails before any request, yet the user sees the same
        // alert as for a server failure.
        if (c.sent.empty()) {
            EXPECT_FALSE(accepted);
            EXPECT_TRUE(asked.empty());
            EXPECT_TRUE(failureAlertShown());
        } else {
            ASSERT_EQ(asked.size(), 1u) << c.sent;
            EXPECT_EQ(nlohmann::json::parse(asked[0].body)["IP"], c.sent);
        }
    }
    // An absent list differs from an empty one: it stands for a failed query, and must refuse the
    // check as well.
    interfaces.list.reset();  // the list cannot be read at all
    EXPECT_FALSE(setup.isServerIPAddressAccesible());
}

TEST_F(SetupFlowTest, TestConnectReportsSuccessOrFailure) {
    auto& setup = load(app::Edition::Installer);
    // No answer is set here, so the double's own answers to both requests are what count as a
    // working server.
    setup.btnTestConnect.userClick();
    ASSERT_FALSE(alerts.shown.empty());
    EXPECT_EQ(alerts.shown.back().messageText, t::ErrorTitleConnectSuccess);
    EXPECT_EQ(alerts.shown.back().style, platform::AlertStyle::Informational);
    EXPECT_TRUE(logs.contains("[SUCCEED] Connected to server successfully."));

    // Nothing listens any more, so the request itself fails. The count of one below shows that the
    // button adds no second alert to the one the check raises.
    server.stop();
    alerts.shown.clear();
    setup.btnTestConnect.userClick();
    EXPECT_TRUE(failureAlertShown());
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(SetupFlowTest, InstallWithBlankUserIDStopsBeforeAnything) {
    auto& setup = load(app::Edition::Installer);
    setup.txtPortName.userEditText("Front desk");
    setup.txtPrintUserID.userEditText("");
    setup.btnInstall.userClick();
    // The name is taken from the field even though the install goes no further.
    EXPECT_EQ(setup.PrinterName, "Front desk");
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, t::WarnningTitleUIDPort);
    EXPECT_FALSE(written());
    EXPECT_TRUE(navigator.identifiers.empty());
    // The blank ID is found before the server check, so not even the address request goes out.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(setup.window.visible());
}

// The install script names the print queue after the printer name and refuses none at all, but
// only after the administrator prompt: Install asks for the name first, before any request.
// The settings edition installs nothing and cannot edit the field, so its OK goes on.
TEST_F(SetupFlowTest, BlankPrinterNameStopsInstallBeforeAnyRequestOrPrompt) {
    // Blank means nothing but white space, including the two multi-byte spaces. Space around a
    // real name does not stop the install, as " Front desk " and the name after an ideographic
    // space show.
    struct Case {
        app::Edition edition;
        const char* name;
        bool stopped;
    } cases[] = {
        {app::Edition::Installer, "", true},
        {app::Edition::Installer, " ", true},
        {app::Edition::Installer, " \t\n ", true},
        {app::Edition::Installer, "\xC2\xA0\xE3\x80\x80", true},  // no-break, ideographic
        {app::Edition::Installer, " Front desk ", false},
        {app::Edition::Installer, "\xE3\x80\x80\xE5\x89\x8D\xE5\x8F\xB0", false},
        {app::Edition::Settings, "", false},
    };
    answerServerIP(handOut("127.0.0.1", "9100"));
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.edition == app::Edition::Installer ? "installer: \"" : "settings: \"") +
            c.name + "\"");
        alerts.shown.clear();
        logs.clear();
        server.clearRequests();
        navigator.identifiers.clear();
        auto& setup = load(c.edition);
        // setText fills the field directly, which works for both editions, though the settings
        // edition does not let its user edit it.
        setup.txtPortName.setText(c.name);
        // The fake keeps the sources of all runs so far, so a stopped case is judged by the count
        // not growing, not by it being zero.
        const std::size_t scriptRuns = scripts.sources().size();
        if (c.edition == app::Edition::Installer) {
            setup.btnInstall.userClick();
        } else {
            setup.buttonOkay.userClick();
        }
        if (c.stopped) {
            ASSERT_EQ(alerts.shown.size(), 1u);
            EXPECT_EQ(alerts.shown[0].style, platform::AlertStyle::Informational);
            EXPECT_EQ(alerts.shown[0].messageText, t::BlankPrinterNameTitle);
            EXPECT_EQ(alerts.shown[0].informativeText, t::BlankPrinterNameText);
            // The cursor is left in the field that has to be filled in.
            EXPECT_EQ(setup.window.firstResponder(), &setup.txtPortName);
            EXPECT_TRUE(logs.contains("[ERROR] Printer name should not be blank."));
            EXPECT_TRUE(server.requests().empty());
            EXPECT_EQ(scripts.sources().size(), scriptRuns);
            EXPECT_FALSE(written());
            EXPECT_TRUE(navigator.identifiers.empty());
            EXPECT_TRUE(setup.window.visible());
        } else {
            EXPECT_FALSE(logs.contains("Printer name should not be blank"));
            EXPECT_EQ(server.requestsTo("api/getServerIP").size(), 1u);
        }
        // A case that went on may have written the file, which would make the check for no file
        // fail in a later stopped case. Removing a file that is not there does nothing.
        std::filesystem::remove(env.writtenPreferencesPath());
    }
}

TEST_F(SetupFlowTest, InstallWritesWithoutCopyAndHandsOverToTheProgressView) {
    auto& setup = load(app::Edition::Installer);
    answerServerIP(handOut("127.0.0.1", "9100"));
    setup.txtPortName.userEditText("Front \"desk\"");  // the filter drops the quotes
    setup.btnInstall.userClick();

    auto file = written();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 15u);
    EXPECT_EQ(file->at("PrinterDescription"), "Front desk");
    EXPECT_EQ(file->at("LastIP"), "127.0.0.1      ");
    EXPECT_EQ(file->at("LastIPPort"), "9100 ");
    // In this edition the click runs no copy script: the written file's path is handed to the
    // progress view instead.
    EXPECT_EQ(scripts.runsOf("CopyPlist.sh"), 0u);
    EXPECT_FALSE(logs.contains("Succeeded to copy"));
    EXPECT_FALSE(setup.window.visible());
    ASSERT_EQ(navigator.identifiers, std::vector<std::string>{"segue1to2"});
    EXPECT_EQ(navigator.destination->PrinterName, "Front desk");
    EXPECT_EQ(navigator.destination->UserID, "10001");
    // The file just written, which the install script is to take.
    EXPECT_EQ(navigator.destination->WrittenPreferences, env.writtenPreferencesPath().string());
    // The setup window is hidden but the program must live on, since the install is still to run
    // in the progress view.
    EXPECT_FALSE(application.terminated());
}

TEST_F(SetupFlowTest, OkChecksSavesWithCopyAndEnds) {
    auto& setup = load(app::Edition::Settings);
    // The first click meets a server that answers code 500, so OK stops at the check, with nothing
    // written and the program still running.
    server.setAnswer("api/getServerIP", tools::ScriptedAnswer(200, R"({"code":500,"msg":"down"})"));
    setup.buttonOkay.userClick();
    EXPECT_FALSE(written());
    EXPECT_FALSE(application.terminated());

    // Brings back the double's own answers, with which the same form's second click goes through.
    server.resetAnswers();
    // Drops the waits of the refused click, so the list compared below belongs to the successful
    // one: address request, login, then copy.
    waiter.statuses.clear();
    setup.buttonOkay.userClick();
    EXPECT_TRUE(written());
    EXPECT_EQ(scripts.runsOf("CopyPlist.sh"), 1u);
    EXPECT_TRUE(logs.contains("[saveDingUIDToConfigPlist] Succeeded to copy file"));
    EXPECT_TRUE(application.terminated());
    // Both requests and the copy were waited for, not run on the window's own time.
    EXPECT_EQ(waiter.statuses,
              (std::vector<std::string>{t::WaitCheckingServer, t::WaitCheckingServer,
                                        t::WaitAdministratorRights}));
}

// A save that did not go through says why and leaves the window as the user left it, whether
// it was OK or the save prompt's Save.
TEST_F(SetupFlowTest, FailedSaveWarnsAndKeepsTheWindow) {
    // Errors -128 and -60005 both lead to the text about missing rights, and any other script
    // error to the script text. In the last case the script's answer carries no error, so the
    // write alone can be what fails.
    struct Case {
        const char* name;
        platform::ScriptOutcome copy;  // what the copy script answers
        bool noWriteFolder;            // a file stands where the write folder should be
        const char* informative;
    } cases[] = {
        {"prompt dismissed", test::FakeScriptHost::failed(-128, "User canceled."), false,
         t::SaveFailedNoRights},
        {"not authorised", test::FakeScriptHost::failed(-60005, "Not authorized."), false,
         t::SaveFailedNoRights},
        {"script failed", test::FakeScriptHost::failed(1, "cp: disk full\n"), false,
         t::SaveFailedScript},
        {"not written", platform::ScriptOutcome{std::string(), std::nullopt}, true,
         t::SaveFailedWrite},
    };
    for (const auto& c : cases) {
        // Both ways into a save are tried for each failure, eight rounds in all.
        for (bool viaPrompt : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (viaPrompt ? " (save prompt)" : " (OK)"));
            const auto writeFolder = env.root() / "write";
            if (c.noWriteFolder) {
                // Moved aside and not deleted, because it is put back at the end of the round and
                // the next round needs it.
                std::filesystem::rename(writeFolder, env.root() / "write.aside");
                test::writeFile(writeFolder, "not a folder");
            }
            // A new one for each round, so that terminated() starts out false. It dies with the
            // round, which is why services must be pointed at the next one before a form is
            // loaded.
            test::RecordingApplication application;
            services.application = &application;
            scripts.answerWith([&](const std::string&) { return c.copy; });
            alerts.shown.clear();
            // Taken by the save prompt on the Cancel path. The OK path asks nothing, so the list
            // is set afresh each round instead of being added to.
            alerts.answers = {platform::kAlertFirstButtonReturn};  // Save, when prompted
            auto& setup = load(app::Edition::Settings);
            // Differs from the configured 10001, so there is a change for Cancel to ask about; an
            // untouched form would close without the prompt.
            setup.txtPrintUserID.userEditText("20002");
            if (viaPrompt) {
                setup.buttonCancel.userClick();
            } else {
                setup.buttonOkay.userClick();
            }

            ASSERT_FALSE(alerts.shown.empty());
            // On the Cancel path the prompt itself is also in the list, so the warning is looked
            // for at the end.
            const auto& warning = alerts.shown.back();
            EXPECT_EQ(warning.style, platform::AlertStyle::Warning);
            EXPECT_EQ(warning.messageText, t::SaveFailedTitle);
            EXPECT_EQ(warning.informativeText, c.informative);
            EXPECT_FALSE(application.terminated());
            EXPECT_TRUE(setup.window.visible());
            EXPECT_EQ(setup.txtPrintUserID.text(), "20002");
            EXPECT_TRUE(logs.contains("[saveDingUIDToConfigPlist] Failed to copy file"));
            if (c.noWriteFolder) {
                std::filesystem::remove(writeFolder);
                std::filesystem::rename(env.root() / "write.aside", writeFolder);
            }
            // Nothing of a failed save is left behind.
            EXPECT_TRUE(std::filesystem::is_empty(writeFolder));
        }
    }
}

TEST_F(SetupFlowTest, InstallStopsBeforeTheProgressWindowWhenTheWriteFails) {
    const auto writeFolder = env.root() / "write";
    // Works because the folder is still empty: fs::remove refuses a folder with anything in it.
    std::filesystem::remove(writeFolder);
    test::writeFile(writeFolder, "not a folder");
    auto& setup = load(app::Edition::Installer);
    setup.btnInstall.userClick();

    // Exactly one alert: the server check before it passed without a warning, and the failed write
    // is reported once. The missing segue below shows that the progress view is not reached
    // without a file to hand over.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, t::SaveFailedTitle);
    EXPECT_EQ(alerts.shown[0].informativeText, t::SaveFailedWrite);
    EXPECT_TRUE(navigator.identifiers.empty());
    EXPECT_TRUE(setup.window.visible());
}

TEST_F(SetupFlowTest, CancelByEdition) {
    {
        auto& setup = load(app::Edition::Installer);
        // Even with a changed field the installer edition ends without offering to save.
        setup.txtServerName.userEditText("changed.example");
        setup.buttonCancel.userClick();
        EXPECT_TRUE(alerts.shown.empty());
        EXPECT_TRUE(application.terminated());
    }
    {
        // The fixture's application has already been ended by the block above, so it could not
        // show whether this Cancel ends the program too.
        test::RecordingApplication untouched;
        services.application = &untouched;
        auto& setup = load(app::Edition::Settings);
        setup.buttonCancel.userClick();
        EXPECT_TRUE(alerts.shown.empty());
        EXPECT_TRUE(untouched.terminated());
    }
}

TEST_F(SetupFlowTest, SavePromptAnswers) {
    env.setInstalledPreferences({{"ServerName", "127.0.0.1"}, {"ServerPort", port()}});
    // Compared byte for byte later, so even a rewrite with the same settings in another form would
    // be noticed.
    const auto installedBefore = test::readFile(env.installedPreferencesPath());

    // Don't save: ends, nothing written.
    auto& setup = load(app::Edition::Settings);
    setup.txtServerName.userEditText("other.example");
    // The 0 belongs to neither button, so the prompt returns and takes the second answer. That
    // makes two alerts for one click.
    alerts.answers = {0, platform::kAlertSecondButtonReturn};  // an odd answer shows it again
    setup.buttonCancel.userClick();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0].messageText, t::SaveAlertTitle);
    EXPECT_EQ(alerts.shown[0].buttons,
              (std::vector<std::string>{t::SaveAlertButtonSave, t::SaveAlertButtonUnSave}));
    EXPECT_TRUE(application.terminated());
    EXPECT_FALSE(written());
    EXPECT_EQ(test::readFile(env.installedPreferencesPath()), installedBefore);

    // Save with a blank port: the blank-port alert, the window stays.
    test::RecordingApplication second;
    // The first application has ended with the declined save, so a new one is needed to see that
    // this attempt does not end the program.
    services.application = &second;
    alerts.shown.clear();
    // Replaces the form behind the reference setup, which must not be used from here on.
    auto& again = load(app::Edition::Settings);
    again.btnChkHttps.userToggle();  // off: the port can be edited
    again.txtFldServerPort.userEditText("");
    alerts.answers = {platform::kAlertFirstButtonReturn};
    again.buttonCancel.userClick();
    // First the prompt, then the blank-port alert: choosing Save runs the form's checks before
    // anything is written, and a failed check cancels the closing as well.
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].messageText, t::WarnningTitleServerPort);
    EXPECT_FALSE(second.terminated());
    EXPECT_FALSE(written());
}

}  // namespace
}  // namespace bx::setup
