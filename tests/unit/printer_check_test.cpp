// The printer check's steps without CUPS: a scripted printing system, files in a test folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "check/printer_check.h"
#include "platform/property_list.h"
#include "settings/secret_keys.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx::check {
namespace {

namespace t = app::text;
using ::testing::HasSubstr;
using ::testing::Not;

using test::ScriptedPrintSystem;

// Each row gives the curl result, whether a proxy is in use, the server's HTTP status and the
// proxy's own status, with the stage they must lead to. The proxy flag decides between rows that
// are otherwise alike: CURLE_COULDNT_CONNECT is Connect without a proxy and Proxy with one. It
// does not claim every failure, since CURLE_SSL_CONNECT_ERROR stays Tls through a proxy. CURLE_OK
// is not enough to pass either: status 502 gives HttpStatus.
TEST(ServerStageTest, EachTransferFailureNamesItsStage) {
    struct Case {
        int curl;
        bool proxy;
        long status, proxyStatus;
        ServerStage stage;
    } cases[] = {
        {CURLE_OK, false, 200, 0, ServerStage::None},
        {CURLE_OK, false, 502, 0, ServerStage::HttpStatus},
        {CURLE_OK, true, 407, 0, ServerStage::Proxy},
        {CURLE_COULDNT_RESOLVE_HOST, false, 0, 0, ServerStage::NameLookup},
        {CURLE_COULDNT_RESOLVE_PROXY, true, 0, 0, ServerStage::Proxy},
        {CURLE_COULDNT_CONNECT, false, 0, 0, ServerStage::Connect},
        {CURLE_COULDNT_CONNECT, true, 0, 0, ServerStage::Proxy},
        {CURLE_RECV_ERROR, true, 0, 407, ServerStage::Proxy},  // a tunnel refused
        {CURLE_OPERATION_TIMEDOUT, false, 0, 0, ServerStage::Connect},
        {CURLE_PEER_FAILED_VERIFICATION, false, 0, 0, ServerStage::Tls},
        {CURLE_SSL_CONNECT_ERROR, true, 0, 0, ServerStage::Tls},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The message leaves
    // out the proxy flag, so the two CURLE_COULDNT_CONNECT rows are told apart by their expected
    // stage.
    for (const auto& c : cases) {
        EXPECT_EQ(stageOfTransfer(c.curl, c.proxy, c.status, c.proxyStatus), c.stage)
            << "curl " << c.curl << ", status " << c.status;
    }
}

// Gives each test its own folder, string table and scripted printing system. A test arranges files
// and the fakes first, then builds a PrinterCheck from context() and looks at single results
// through step().
class PrinterCheckStepsTest : public ::testing::Test {
  protected:
    // The English strings must be copied into the test bundle before the table is loaded from it.
    // Of the folders that context() names, only "state" is made here; the backend folder is left
    // out, and the Backend step is expected to fail.
    void SetUp() override {
        env.copyResource("en.lproj");
        strings = platform::StringTable::load(env.environment().bundle, {"en"});
        std::filesystem::create_directories(env.root() / "state");
    }
    // Builds a new context on each call, so a test can change one copy, as the Chinese case does,
    // without affecting the others.
    CheckContext context() const {
        CheckContext context;
        context.environment = env.environment();
        context.strings = strings;
        // Points at the fixture's own fake, so what a test sets in cups is what the check meets.
        // The fixture outlives the checks made inside a test body.
        context.printSystem = &cups;
        context.interfaces = &interfaces;  // no address: the print-server step fails early
        context.places.backendFolder = (env.root() / "backend").string();
        context.places.spoolFolder = (env.root() / "spool").string();
        context.places.stateFolder = (env.root() / "state").string();
        context.places.userPreferences = env.installedPreferencesPath().string();
        context.places.systemPreferences = (env.root() / "system.plist").string();
        context.places.backendUser = "root";
        return context;
    }
    // Finds a result by its id, so tests don't depend on a step's position. The reference points
    // into the vector passed in: with a temporary from runAll() it may be used only within the
    // same full expression, as in step(check.runAll(), id).detail.
    const StepResult& step(const std::vector<StepResult>& results, StepId id) const {
        for (const auto& result : results) {
            if (result.id == id) return result;
        }
        ADD_FAILURE() << "no step " << definition(id).name;
        // A reference has to be returned even after the failure is recorded, so the first result
        // stands in. This needs a list that isn't empty.
        return results.front();
    }
    std::string text(const char* key) const { return strings.localizedString(key, ""); }

    test::TestEnvironment env;
    platform::StringTable strings;
    ScriptedPrintSystem cups;
    test::FakeInterfaceList interfaces;
};

TEST_F(PrinterCheckStepsTest, EveryStepIsReportedInOrderEvenWhenTheFirstFails) {
    cups.problem = "Connection refused";
    PrinterCheck check(context());
    std::vector<StepId> heard;
    // The callback gets each result as it is reported, while the returned vector holds them all;
    // the loop below compares both with the order of kSteps.
    const auto results = check.runAll([&](const StepResult& r) { heard.push_back(r.id); });

    const auto json = nlohmann::json::parse(jsonReport(results));
    EXPECT_EQ(json["ok"], false);
    // ASSERT, because the loop below uses kSteps.size() as the bound for indexing the JSON steps.
    ASSERT_EQ(json["steps"].size(), kSteps.size());
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        EXPECT_EQ(heard[i], kSteps[i].id);
        EXPECT_EQ(json["steps"][i]["id"], kSteps[i].name);
        EXPECT_TRUE(json["steps"][i]["ok"].is_boolean());
        EXPECT_TRUE(json["steps"][i]["detail"].is_string());
    }
    // Written out in full rather than taken from the string table, so it checks the wording as
    // well as the place where the printing system's own problem text is filled in.
    EXPECT_EQ(json["steps"][0]["detail"],
              "The printing system (CUPS) doesn’t answer (Connection refused). Restart the "
              "computer; if that doesn’t help, ask your administrator to start the CUPS service.");
    // What needs CUPS says so, in the user's language; the rest runs.
    const std::string notRun = app::filledText(text(t::CheckNotRun), text(t::CheckStepPrintSystem));
    // NotRun is kept apart from Failed: these steps found nothing wrong themselves, and their
    // detail names the step that has to pass first.
    EXPECT_EQ(step(results, StepId::Queue).outcome, Outcome::NotRun);
    EXPECT_EQ(step(results, StepId::Queue).detail, notRun);
    EXPECT_EQ(step(results, StepId::DefaultPrinter).detail, notRun);
    EXPECT_EQ(step(results, StepId::Backend).outcome, Outcome::Failed);
    // No copy of the settings: nothing to check the print server with.
    EXPECT_EQ(step(results, StepId::PrintServer).outcome, Outcome::NotRun);
}

TEST_F(PrinterCheckStepsTest, OurQueueIsTheRecordedOneThatPrintsThroughOurBackend) {
    using State = platform::PrintQueue::State;
    // Two queues have the lintora:/ address and count as ours; Office does not. The stopped one
    // comes first, so picking Bexomer_PDF_2 can only come from the record and not from list order.
    cups.queueList = {{"Office", "socket://10.0.0.9", State::Idle, true, "", {}},
                      {"Bexomer_PDF", "lintora:/", State::Stopped, true, "Backend failed", {}},
                      {"Bexomer_PDF_2", "lintora:/", State::Idle, true, "", {}}};
    test::writeFile(env.root() / "state/last-queue", "bexomer_pdf_2\n");  // CUPS ignores case
    cups.defaultName = "Office";
    PrinterCheck check(context());
    auto results = check.runAll();
    // Passes although Bexomer_PDF is stopped, because only the state of the chosen queue counts.
    EXPECT_EQ(step(results, StepId::Queue).outcome, Outcome::Passed);
    // The name comes back in the spelling of the queue list, not as "bexomer_pdf_2" from the file,
    // and without the file's line break.
    EXPECT_EQ(check.ourQueue(), "Bexomer_PDF_2");
    EXPECT_EQ(step(results, StepId::DefaultPrinter).detail,
              "Your default printer is “Office”, not “Bexomer_PDF_2”. Make “Bexomer_PDF_2” the "
              "default in the system’s printer settings, or choose it whenever you print.");

    // A record that names someone else's queue, or none that is ours: the first of ours, with
    // CUPS's own reason for its state.
    test::writeFile(env.root() / "state/last-queue", "Office\n");
    // The same PrinterCheck runs again and must read the changed record afresh; a queue remembered
    // from the first run would still give Bexomer_PDF_2.
    results = check.runAll();
    EXPECT_EQ(check.ourQueue(), "Bexomer_PDF");
    EXPECT_EQ(step(results, StepId::Queue).detail,
              "The print queue “Bexomer_PDF” is stopped (CUPS says: Backend failed). Ask your "
              "administrator to enable it again (cupsenable Bexomer_PDF).");
}

TEST_F(PrinterCheckStepsTest, PreferencesNameWhatIsMissingOrInvalidButNeverTheValues) {
    // The order matters here, because the broken copy below is changed by index: UID is entry 3,
    // LastIP entry 4 and UseProxy entry 6.
    const platform::OrderedStringDictionary complete = {{"ServerName", "print.example.com"},
                                                        {"ServerPort", "443"},
                                                        {"UseHttps", "1"},
                                                        {"UID", "4455"},
                                                        {"LastIP", "10.1.2.3       "},
                                                        {"LastIPPort", "8080 "},
                                                        {"UseProxy", "0"}};
    ASSERT_TRUE(
        platform::writeXmlPropertyListAtomically(env.installedPreferencesPath(), complete).ok);
    auto broken = complete;
    broken[3].second = "44x55";        // the print user ID, not a number
    // Moves the later entries down by one: LastIPPort becomes 4 and UseProxy 5. The next line
    // relies on that, so the two can't change places.
    broken.erase(broken.begin() + 4);  // LastIP
    broken[5].second = "1";            // UseProxy on, and no proxy given
    const auto system = env.root() / "system.plist";
    // Only the computer's copy is broken while the user's stays complete, so the expected detail
    // names the system path alone.
    ASSERT_TRUE(platform::writeXmlPropertyListAtomically(system, broken).ok);

    PrinterCheck check(context());
    const auto results = check.runAll();
    const auto& preferences = step(results, StepId::Preferences);
    EXPECT_EQ(preferences.outcome, Outcome::Failed);
    // The whole text is compared, so a sentence about the complete user copy would fail the test
    // too. Missing keys come first and invalid ones after, joined by a space. The five proxy keys
    // are listed only because UseProxy is "1"; with "0", as in the complete copy, they aren't
    // asked for.
    EXPECT_EQ(preferences.detail,
              app::filledText(
                  text(t::CheckPreferencesKeysMissing),
                  {system.string(), "LastIP, ProxyIP1, ProxyIP2, ProxyIP3, ProxyIP4, ProxyPort"}) +
                  " " +
                  app::filledText(text(t::CheckPreferencesKeysInvalid), {system.string(), "UID"}));
    EXPECT_THAT(preferences.detail, Not(HasSubstr("44x55")));

    // Both copies complete (address and port as the setup window pads them): passed.
    ASSERT_TRUE(platform::writeXmlPropertyListAtomically(system, complete).ok);
    // The files are read again on each run, so the same check object now passes. "8080 " with its
    // trailing space must be accepted as a port.
    EXPECT_EQ(step(check.runAll(), StepId::Preferences).outcome, Outcome::Passed);

    // In Chinese the sentences follow one another without a space.
    env.copyResource("zh-Hans.lproj");
    // With both copies gone, the step has two sentences to say, one for each path, which is what
    // shows how they are joined.
    std::filesystem::remove(env.installedPreferencesPath());
    std::filesystem::remove(system);
    CheckContext chinese = context();
    // Loaded only after the resource has been copied into the bundle, and put into this context
    // alone; the fixture's strings stay English.
    chinese.strings = platform::StringTable::load(env.environment().bundle, {"zh-Hans"});
    const auto missing = [&](const std::string& path) {
        return app::filledText(chinese.strings.localizedString(t::CheckPreferencesMissing, ""),
                               path);
    };
    EXPECT_EQ(step(PrinterCheck(chinese).runAll(), StepId::Preferences).detail,
              missing(env.installedPreferencesPath().string()) + missing(system.string()));
}

// Run as root for a user (sudo), the user's copy is read only as its owner could: a link of the
// user's to a file only root may read is not followed, and whether such a file exists makes no
// difference to what the step says.
TEST_F(PrinterCheckStepsTest, RootTakesNoLinkOfTheUsersToRootsFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "the user's links are refused only when root reads";
    constexpr uid_t kUser = 65534;
    const auto rootsFolder = env.root() / "roots";
    std::filesystem::create_directories(rootsFolder);
    // The folder and the file are made by root and never handed to kUser, and mode 0600 keeps the
    // file's content from any other ordinary user.
    const auto rootOnly = rootsFolder / "secret.plist";
    ASSERT_TRUE(platform::writeXmlPropertyListAtomically(
                    rootOnly, {{"ServerName", "hidden.example"}, {"UID", "70465517"}}, 0600)
                    .ok);
    const std::filesystem::path userCopy = env.installedPreferencesPath();
    std::filesystem::create_directories(userCopy.parent_path());
    const std::filesystem::path home = env.environment().homeDirectory;
    // Hands over each folder from the copy's parent up to and including the home folder; for
    // home/a/b that is b, a, then home. The loop ends only if the copy lies below the home folder.
    for (auto p = userCopy.parent_path(); p != home.parent_path(); p = p.parent_path()) {
        ASSERT_EQ(chown(p.c_str(), kUser, kUser), 0) << p;
    }
    const std::string unreadable =
        app::filledText(text(t::CheckPreferencesUnreadable), userCopy.string());
    // One target exists and the other doesn't, yet both must give the same sentence. A different
    // answer would tell the user which of root's files exist.
    for (const auto& target : {rootOnly, rootsFolder / "no-such.plist"}) {
        SCOPED_TRACE(target.string());
        // Removes the link itself, not what it points to, and does nothing on the first round when
        // there is no copy yet. Without it create_symlink would fail on the second round.
        std::filesystem::remove(userCopy);
        std::filesystem::create_symlink(target, userCopy);
        // lchown changes the owner of the link. Plain chown would follow it and give root's file
        // to the user, or fail for the target that doesn't exist.
        ASSERT_EQ(lchown(userCopy.c_str(), kUser, kUser), 0);
        const auto results = PrinterCheck(context()).runAll();
        // Only the start is compared, because the step goes on to speak of the computer's copy,
        // which this test never creates.
        EXPECT_THAT(step(results, StepId::Preferences).detail, ::testing::StartsWith(unreadable));
    }
    // A copy of the user's own is read, and one that is not there is called missing.
    std::filesystem::remove(userCopy);
    ASSERT_TRUE(
        platform::writeXmlPropertyListAtomically(userCopy, {{"ServerName", "print.example"}}).ok);
    // The file was just written by root, so it has to be given to the user to count as the user's
    // own.
    ASSERT_EQ(chown(userCopy.c_str(), kUser, kUser), 0);
    // The list of missing keys shows that the file was really read: ServerName, the one key in it,
    // isn't listed. No proxy keys are asked for, as UseProxy isn't there to turn them on.
    EXPECT_THAT(
        step(PrinterCheck(context()).runAll(), StepId::Preferences).detail,
        ::testing::StartsWith(app::filledText(
            text(t::CheckPreferencesKeysMissing),
            {userCopy.string(), "ServerPort, UseHttps, UID, LastIP, LastIPPort, UseProxy"})));
    std::filesystem::remove(userCopy);
    EXPECT_THAT(step(PrinterCheck(context()).runAll(), StepId::Preferences).detail,
                ::testing::StartsWith(
                    app::filledText(text(t::CheckPreferencesMissing), userCopy.string())));
}

// Whatever the secrets hold, and whether or not the check takes them as valid, no line and no
// JSON of the check carries one.
TEST_F(PrinterCheckStepsTest, NoOutputOfTheCheckCarriesASecret) {
    // Builds each value from its key, for example "Zq7-UID-41", so a value found in the output
    // points to the key it came from. For UID it is also not a number, which covers the invalid
    // case.
    const auto distinctive = [](std::string_view key) { return "Zq7-" + std::string(key) + "-41"; };
    platform::OrderedStringDictionary entries = {{"ServerName", "print.example.com"},
                                                 {"ServerPort", "443"},
                                                 {"UseHttps", "1"},
                                                 {"LastIP", "10.1.2.3"},
                                                 {"LastIPPort", "8080"},
                                                 {"UseProxy", "1"}};
    // Goes through kSecretKeys itself, so a key added to that list is tested here without a
    // change.
    for (std::string_view secret : settings::kSecretKeys) {
        entries.emplace_back(std::string(secret), distinctive(secret));
    }
    ASSERT_TRUE(
        platform::writeXmlPropertyListAtomically(env.installedPreferencesPath(), entries).ok);
    ASSERT_TRUE(platform::writeXmlPropertyListAtomically(env.root() / "system.plist", entries).ok);
    const auto results = PrinterCheck(context()).runAll();
    // Both forms of the report are searched as one text, so a value in either one fails the test.
    const std::string said = textReport(results, strings) + jsonReport(results);
    // Guards the checks below, which would also pass on an empty report: the output has to speak
    // of the key while leaving out its value.
    EXPECT_THAT(said, HasSubstr("UID")) << "the invalid print user ID is named";
    for (std::string_view secret : settings::kSecretKeys) {
        EXPECT_THAT(said, Not(HasSubstr(distinctive(secret)))) << said;
    }
}

// Each secret of the one list is masked in the report, by that list alone.
TEST(MaskedSettingsTest, EveryKeyOfTheListOfSecretsIsMasked) {
    const platform::StringTable strings({{t::CheckValueMasked, "(set)"}}, "en");
    for (std::string_view secret : settings::kSecretKeys) {
        EXPECT_TRUE(settings::isSecretKey(secret));
        // The two values differ only in the last digit, so "Zq7-42" can be required while "Zq7-41"
        // is ruled out in the same text.
        const std::string shown =
            maskedSettings({{std::string(secret), "Zq7-41"}, {"ServerName", "Zq7-42"}}, strings);
        EXPECT_THAT(shown, HasSubstr(std::string(secret) + " = (set)\n"));
        EXPECT_THAT(shown, HasSubstr("ServerName = Zq7-42\n"));
        EXPECT_THAT(shown, Not(HasSubstr("Zq7-41")));
    }
    // The other direction: a list that took in too much would hide the settings a reader of the
    // report needs.
    for (const char* shown : {settings::key::ServerName, settings::key::ProxyPort,
                              settings::key::CorpName, settings::key::LastIP}) {
        EXPECT_FALSE(settings::isSecretKey(shown)) << shown;
    }
}

TEST(MaskedSettingsTest, TheSecretsAreMaskedAndEveryOtherValueShown) {
    const platform::StringTable strings({{t::CheckValueMasked, "(set)"}}, "en");
    EXPECT_EQ(maskedSettings({{"UID", "918273"},
                              {"Password", "pw"},
                              {"UserName", "office"},
                              {"DingUID", "ding-7"},
                              {"ServerName", "print.example.com"},
                              {"ProxyPort", ""}},
                             strings),
              "DingUID = (set)\nPassword = (set)\nProxyPort = \nServerName = print.example.com\n"
              "UID = (set)\nUserName = (set)\n");
}

}  // namespace
}  // namespace bx::check
