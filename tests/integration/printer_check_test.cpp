// The printer check and the test page against a CUPS scheduler of the test's own with the real
// lintora backend, and the print-server double over HTTPS: a healthy set-up passes every step,
// and each broken link fails exactly its own step with its own text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "check/printer_check.h"
#include "check/test_page.h"
#include "files_made.h"
#include "net_test_fixture.h"
#include "platform/child_process.h"
#include "platform/property_list.h"
#include "private_cups.h"
#include "script_test_helpers.h"
#include "support/fakes.h"
#include "support/processes.h"
#include "support/test_certificates.h"
#include "support/test_environment.h"
#include "support/tinyproxy.h"
#include "unattended/unattended_run.h"

namespace bx::check {
namespace {

namespace fs = std::filesystem;
namespace t = app::text;
using platform::runChildProcess;

// SetUp creates this queue, makes it the default and writes its name to last-queue. The healthy
// run then looks for the name in a step's detail.
constexpr const char* kQueue = "Bexomer_PDF";
// Both copies of the preferences carry this as UID, and the reports are searched for the same
// digits. It has six of them, so a port number, at most five digits long, cannot match it by
// chance.
constexpr const char* kPrintUserId = "918273";

// Builds a complete working set-up anew for each test: a scheduler, a print-server double, the
// backend, its folders and two copies of the preferences. The order in SetUp matters. The server
// starts first because its port goes into the preferences, the backend and its folders are in
// place before the scheduler starts, and lpadmin needs the scheduler to be answering. Only the
// certificates are shared between tests.
class PrinterCheckCupsTest : public ::testing::Test {
  public:  // the rows of the broken links' table reach into it
    // Runs once for this suite and once more for BrokenLinkTest, which is a suite of its own. A
    // failure is only recorded here, as an empty optional and a text. SetUp's assertion then
    // reports it in each test.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<test::TestEnvironment>();
        std::string error;
        certificates_ = test::makeTestCertificates(folder_->root() / "certs", error);
        if (certificates_) {
            otherAuthority_ = test::makeOtherCertificateAuthority(folder_->root() / "other", error);
        }
        setupError_ = error;
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "CUPS's backends and the spool's owner need root";
        // Without root the tests are skipped, but with root a machine that lacks CUPS fails them,
        // so a missing package shows.
        ASSERT_TRUE(fs::exists("/usr/sbin/cupsd")) << "CUPS is not installed";
        ASSERT_TRUE(certificates_ && otherAuthority_) << setupError_;
        // The backend runs as lp, which has to pass through this folder to reach the spool and the
        // state folder.
        fs::permissions(env.root(), fs::perms(0755));
        test::writeTestBuildConfig(env);
        env.copyResource("en.lproj");
        env.copyResource("zh-Hans.lproj");
        env.copyResource("lintora.ppd");
        trust(certificates_->caCertificate);
        strings = platform::StringTable::load(env.environment().bundle, {"en"});

        // Port 0 lets the system choose a free port. The real number is known only after start(),
        // so nothing may call port() or preferences() before that.
        server = std::make_unique<tools::PrintServerDouble>(tools::PrintServerDouble::Options{
            "127.0.0.1", 0, certificates_->serverCertificate.string(),
            certificates_->serverKey.string()});
        ASSERT_TRUE(server->start()) << server->error();

        // The driver as the install leaves it: the backend root's, the spool CUPS's user's.
        cups = std::make_unique<test::PrivateCups>(env.root() / "cups",
                                                   std::vector<std::pair<std::string, std::string>>{
                                                       {"LINTORA_SPOOL_DIR", spoolDir().string()},
                                                       {"LINTORA_STATE_DIR", stateDir().string()}});
        // PrivateCups::start() makes this folder too, but the backends have to be put in it first.
        // start() links the rest of the system's ServerBin and leaves the backend folder out, so
        // the scheduler knows just the two backends placed here.
        fs::create_directories(cups->serverBin() / "backend");
        // Other printers' queues print through the system's socket backend.
        fs::create_symlink("/usr/lib/cups/backend/socket", cups->serverBin() / "backend/socket");
        fs::copy_file(BEXOMER_BACKEND_PATH, backendPath());
        // CUPS runs a backend as root only when group and others have no rights on it. With 0755
        // it runs as the configured user, lp, which is why the spool is given to lp below.
        fs::permissions(backendPath(), fs::perms(0755));
        fs::create_directories(spoolDir());
        fs::permissions(rootDir(), fs::perms(0755));
        // The umask may have made these folders closed to lp. The loop opens var/spool, then var,
        // and stops at rootDir(), which the line above has opened; the spool itself gets its
        // stricter mode further down.
        for (fs::path p = spoolDir().parent_path(); p != rootDir(); p = p.parent_path()) {
            fs::permissions(p, fs::perms(0755));
        }
        const struct passwd* lp = getpwnam("lp");
        ASSERT_NE(lp, nullptr);
        ASSERT_EQ(chown(spoolDir().c_str(), lp->pw_uid, lp->pw_gid), 0);
        // With 0700 the owner, lp, is the one user besides root who can write here. Tests break
        // the spool by changing just the owner or just this mode.
        fs::permissions(spoolDir(), fs::perms(0700));
        fs::create_directories(stateDir());
        test::writeFile(stateDir() / "last-queue", std::string(kQueue) + "\n");
        // A floor any test machine's disk is above.
        test::writeFile(stateDir() / "spool-limits", "SpoolMaxJobMB=256\nSpoolMinFreeMB=1\n");
        // The user's and the machine's printer choices are the test's own.
        setEnvironment("CUPS_SERVER", cups->socket().string());
        setEnvironment("CUPS_SERVERROOT", cups->serverRoot().string());
        setEnvironment("HOME", env.environment().homeDirectory);
        auto failure = cups->start();
        ASSERT_FALSE(failure.has_value()) << *failure;
        // After -p, the -E option enables the queue and lets it accept jobs. Placed before -p it
        // would ask for encryption instead.
        lpadmin({"-p", kQueue, "-E", "-v", "lintora:/", "-P",
                 (env.resourcesPath() / "lintora.ppd").string(), "-D", "Bexomer PDF"});
        lpadmin({"-d", kQueue});

        // The user's copy and the computer's copy start out the same. A test that wants them to
        // differ changes one of them later.
        writePreferences(env.installedPreferencesPath(), preferences());
        fs::create_directories(systemPreferences().parent_path());
        writePreferences(systemPreferences(), preferences());

        // A fixed list keeps the outcome independent of the machine's own network. The second
        // address is from a range reserved for documentation.
        interfaces.list = std::vector<platform::InterfaceAddress>{{"lo", true, "127.0.0.1"},
                                                                  {"en0", true, "192.0.2.10"}};
        printSystem = std::make_unique<platform::CupsPrintSystem>(cups->socket().string());
    }
    void TearDown() override {
        // gtest calls TearDown even when SetUp was skipped or failed early, and then cups may
        // still be null. After a test that stopped the scheduler itself, this second stop() does
        // nothing.
        if (cups) cups->stop();
    }

    // The variables are held until the fixture is destroyed, which comes after TearDown, so the
    // scheduler is stopped while they are still in place.
    void setEnvironment(const char* name, const std::string& value) {
        variables.push_back(std::make_unique<test::ScopedEnvironmentVariable>(name, value));
    }
    // Plays the part of "/" for the installed files: the spool, the state folder and the
    // computer's preferences keep their usual paths below it. The check learns of them through
    // context().places.
    fs::path rootDir() const { return env.root() / "root"; }
    fs::path spoolDir() const { return rootDir() / "var/spool/lintora"; }
    fs::path stateDir() const { return rootDir() / "var/lib/bexomer"; }
    fs::path backendPath() const { return cups->serverBin() / "backend/lintora"; }
    fs::path systemPreferences() const {
        return rootDir() / "Library/Preferences/com.selbo.Bexomer.plist";
    }
    // Replaces the authority the check trusts with the given one. Overwriting is needed because
    // SetUp has already put a file there when the wrong-authority row calls this again; without
    // the option copy_file would fail.
    void trust(const fs::path& authority) {
        fs::copy_file(authority, env.resourcesPath() / "cacert.pem",
                      fs::copy_options::overwrite_existing);
    }
    std::string port() const { return std::to_string(server->port()); }

    // Made afresh on each call from the double's current port. ServerName and LastIP both lead to
    // the double, so it records the request for an address as well as the login at the address
    // handed out.
    platform::OrderedStringDictionary preferences() const {
        return {{"PrinterDescription", "Bexomer PDF"},
                {"ServerName", "127.0.0.1"},
                {"ServerPort", port()},
                {"UseHttps", "1"},
                {"UseProxy", "0"},
                {"UID", kPrintUserId},
                {"LastIP", "127.0.0.1      "},  // as the writer pads it
                {"LastIPPort", port()}};
    }
    // A failed ASSERT leaves this helper and not the test that called it. The failure is still
    // recorded, and a caller that must not go on has to ask HasFatalFailure().
    void writePreferences(const fs::path& path, const platform::OrderedStringDictionary& entries) {
        auto written = platform::writeXmlPropertyListAtomically(path, entries, 0644);
        ASSERT_TRUE(written.ok) << written.error;
    }
    // Both copies, with some values changed.
    void changePreferences(const platform::OrderedStringDictionary& changes) {
        // Starts from preferences() and not from the files on disk, so a second call drops the
        // changes of the first.
        auto entries = preferences();
        for (const auto& [key, value] : changes) {
            // A known key keeps its place and gets the new value: UseProxy goes from "0" to "1". A
            // key that preferences() lacks, such as ProxyIP1, is appended. An empty value replaces
            // the old one but does not take the key out.
            bool replaced = false;
            for (auto& entry : entries) {
                // The comma operator keeps both assignments under the if without braces.
                if (entry.first == key) entry.second = value, replaced = true;
            }
            if (!replaced) entries.emplace_back(key, value);
        }
        writePreferences(env.installedPreferencesPath(), entries);
        writePreferences(systemPreferences(), entries);
    }
    // Names the private scheduler's socket outright, so the machine's own queues are left alone.
    // When the command fails, the end of the scheduler's log is added to the message.
    void lpadmin(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"/usr/sbin/lpadmin", "-h", cups->socket().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto run = test::runInTestEnvironment(argv);
        ASSERT_EQ(run.exitStatus, 0) << run.standardError << cups->logTail();
    }
    void cupsCommand(const std::string& program, const std::string& queue) {
        auto run = test::runInTestEnvironment({program, "-h", cups->socket().string(), queue});
        ASSERT_EQ(run.exitStatus, 0) << program << ": " << run.standardError;
    }

    // The context points to printSystem and interfaces, which the fixture owns, so it must not
    // outlive the test. The places turn the check away from the system's folders to those of the
    // test, and backendUser matches the User line in the private scheduler's configuration.
    CheckContext context() const {
        CheckContext context;
        context.environment = env.environment();
        context.strings = strings;
        context.printSystem = printSystem.get();
        context.interfaces = &interfaces;
        context.places.backendFolder = (cups->serverBin() / "backend").string();
        context.places.spoolFolder = spoolDir().string();
        context.places.stateFolder = stateDir().string();
        context.places.userPreferences = env.installedPreferencesPath().string();
        context.places.systemPreferences = systemPreferences().string();
        context.places.backendUser = "lp";
        return context;
    }
    // A new PrinterCheck for each run, built on the set-up as it stands now, so whatever a test
    // has just broken is in place when the steps run.
    std::vector<StepResult> runCheck() const {
        PrinterCheck check(context());
        return check.runAll();
    }
    // The text of a key up to its first placeholder: how each detail begins.
    std::string opening(const char* key) const {
        // With a text such as "Cannot reach %@ now" the result is "Cannot reach ". Without a
        // placeholder find() gives npos and substr() returns the whole text. A text used in the
        // table needs words before its first placeholder, or the comparison by opening tells
        // nothing.
        const std::string text = strings.localizedString(key, "");
        return text.substr(0, text.find("%@"));
    }

    static inline std::unique_ptr<test::TestEnvironment> folder_;
    static inline std::optional<test::TestCertificates> certificates_;
    static inline std::optional<fs::path> otherAuthority_;
    static inline std::string setupError_;

    // Declared first and therefore destroyed last, after the scheduler and the double, whose files
    // lie under its root.
    test::TestEnvironment env;
    platform::LogCapture logs;
    platform::StringTable strings;
    std::unique_ptr<tools::PrintServerDouble> server;
    std::unique_ptr<test::PrivateCups> cups;
    std::unique_ptr<platform::CupsPrintSystem> printSystem;
    test::FakeInterfaceList interfaces;
    std::vector<std::unique_ptr<test::ScopedEnvironmentVariable>> variables;
};

TEST_F(PrinterCheckCupsTest, AHealthySetUpPassesEveryStepAndNeverShowsThePrintUserId) {
    const auto results = runCheck();
    ASSERT_EQ(results.size(), kSteps.size());
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        // The results come in the order of kSteps. Other tests rely on this when they pick a step
        // by its index.
        EXPECT_EQ(results[i].id, kSteps[i].id);
        EXPECT_EQ(results[i].outcome, Outcome::Passed) << reportLine(results[i], strings);
    }
    EXPECT_THAT(results[1].detail, ::testing::HasSubstr(kQueue));
    // Both forms of the report are joined so that one search covers them.
    const std::string report = textReport(results, strings) + jsonReport(results);
    EXPECT_THAT(report, ::testing::Not(::testing::HasSubstr(kPrintUserId)));
    // The login was made with the installed print user ID, at the address handed out.
    ASSERT_EQ(server->requestsTo("vorundUserLogin").size(), 1u);
    EXPECT_THAT(server->requestsTo("vorundUserLogin").front().target,
                ::testing::HasSubstr(std::string("UserPincode=") + kPrintUserId));
}

// One row per broken link: that step fails with its text, the steps that need it are not run,
// every other step passes.
struct BrokenLink {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits, as gtest demands of parameter names.
    const char* link;
    // Runs on the fixture after SetUp has finished, so it changes a set-up that was whole and
    // already running.
    std::function<void(PrinterCheckCupsTest&)> breakIt;
    StepId failing;
    const char* textKey;
    // Steps that cannot be judged once the failing one has failed. Empty when the other steps do
    // not depend on it.
    std::vector<StepId> notRun;
    // Compared for the failing step only. Rows about other steps than the print server leave it
    // out and so expect None.
    ServerStage stage = ServerStage::None;
};

// A row is named by its link, in gtest's messages and in ctest's list alike.
void PrintTo(const BrokenLink& row, std::ostream* out) {
    *out << row.link;
}

// Inherits the whole fixture, so each row breaks a set-up of its own and no damage carries over to
// the next.
class BrokenLinkTest : public PrinterCheckCupsTest,
                       public ::testing::WithParamInterface<BrokenLink> {};

// Sorts each result into one of three groups. For CupsStopped, PrintSystem must fail, Queue and
// DefaultPrinter must be marked as not run, and the remaining steps must pass. A break that
// spreads to another step therefore fails the test as surely as one that goes unnoticed.
TEST_P(BrokenLinkTest, FailsExactlyItsStep) {
    const BrokenLink& row = GetParam();
    row.breakIt(*this);
    // The assertions inside breakIt and its helpers return only from those functions. Without this
    // line the check would go on with a set-up that was not broken as the row says.
    if (HasFatalFailure()) return;
    const auto results = runCheck();
    ASSERT_EQ(results.size(), kSteps.size());
    for (const auto& result : results) {
        const std::string line = reportLine(result, strings);
        if (result.id == row.failing) {
            EXPECT_EQ(result.outcome, Outcome::Failed) << line;
            // Only the opening is compared, because what fills the placeholder differs from run to
            // run, such as a path or a port.
            EXPECT_THAT(result.detail, ::testing::StartsWith(opening(row.textKey))) << line;
            EXPECT_EQ(result.stage, row.stage) << line;
        } else if (std::find(row.notRun.begin(), row.notRun.end(), result.id) != row.notRun.end()) {
            EXPECT_EQ(result.outcome, Outcome::NotRun) << line;
            // The detail of a step not run names the step that held it back: the general text is
            // filled with the failing step's title.
            EXPECT_EQ(result.detail, app::filledText(strings.localizedString(t::CheckNotRun, ""),
                                                     strings.localizedString(
                                                         definition(row.failing).titleKey, "")))
                << line;
        } else {
            EXPECT_EQ(result.outcome, Outcome::Passed) << line;
        }
    }
    EXPECT_THAT(textReport(results, strings) + jsonReport(results),
                ::testing::Not(::testing::HasSubstr(kPrintUserId)));
}

using F = PrinterCheckCupsTest;
// Two rows hold other steps back: a stopped scheduler, which leaves neither queue nor default
// printer to ask about, and a missing queue, which leaves the default unjudged. In the other rows
// the remaining steps run and pass. A new row needs a break that touches one step, or a notRun
// list naming those that depend on it.
INSTANTIATE_TEST_SUITE_P(
    Links, BrokenLinkTest,
    ::testing::Values(
        BrokenLink{"CupsStopped",
                   [](F& f) { f.cups->stop(); },
                   StepId::PrintSystem,
                   t::CheckPrintSystemDown,
                   {StepId::Queue, StepId::DefaultPrinter}},
        BrokenLink{"QueueDisabled",
                   [](F& f) { f.cupsCommand("/usr/sbin/cupsdisable", kQueue); },
                   StepId::Queue,
                   t::CheckQueueStopped,
                   {}},
        BrokenLink{"QueueNotAccepting",
                   [](F& f) { f.cupsCommand("/usr/sbin/cupsreject", kQueue); },
                   StepId::Queue,
                   t::CheckQueueNotAccepting,
                   {}},
        BrokenLink{"QueueGone",
                   [](F& f) {
                       // Only the scheduler forgets the queue; last-queue in the state folder
                       // still names it.
                       f.lpadmin({"-x", kQueue});
                   },
                   StepId::Queue,
                   t::CheckQueueGone,
                   {StepId::DefaultPrinter}},
        BrokenLink{"BackendMissing",
                   [](F& f) { fs::remove(f.backendPath()); },
                   StepId::Backend,
                   t::CheckBackendMissing,
                   {}},
        BrokenLink{"BackendNotRootsAlone",
                   [](F& f) { fs::permissions(f.backendPath(), fs::perms(0777)); },
                   StepId::Backend,
                   t::CheckBackendNotRoots,
                   {}},
        BrokenLink{"SpoolUnwritable",
                   [](F& f) { ASSERT_EQ(chown(f.spoolDir().c_str(), 0, 0), 0); },
                   StepId::Spool,
                   t::CheckSpoolUnwritable,
                   {}},
        BrokenLink{"SpoolClosedToItsOwner",
                   [](F& f) { fs::permissions(f.spoolDir(), fs::perms::none); },
                   StepId::Spool,
                   t::CheckSpoolUnwritable,
                   {}},
        BrokenLink{"SpoolMissing",
                   [](F& f) { fs::remove_all(f.spoolDir()); },
                   StepId::Spool,
                   t::CheckSpoolMissing,
                   {}},
        BrokenLink{"SpoolOverTheFloor",
                   [](F& f) {
                       // The floor is raised instead of the disk being filled: 999999999 MB is
                       // about 1000 TB, more than a test machine has free. The limit for one job
                       // stays as SetUp wrote it.
                       test::writeFile(f.stateDir() / "spool-limits",
                                       "SpoolMaxJobMB=256\nSpoolMinFreeMB=999999999\n");
                   },
                   StepId::Spool,
                   t::CheckSpoolFull,
                   {}},
        BrokenLink{"PreferencesMissing",
                   [](F& f) { fs::remove(f.systemPreferences()); },
                   StepId::Preferences,
                   t::CheckPreferencesMissing,
                   {}},
        BrokenLink{"PreferencesLackTheAddressHandedOut",
                   [](F& f) {
                       // The key stays and its value becomes empty, which is expected to count as
                       // missing. LastIPPort keeps its value.
                       f.changePreferences({{"LastIP", ""}});
                   },
                   StepId::Preferences,
                   t::CheckPreferencesKeysMissing,
                   {}},
        BrokenLink{"ServerDown",
                   [](F& f) { f.server->stop(); },
                   StepId::PrintServer,
                   t::CheckServerConnect,
                   {},
                   ServerStage::Connect},
        BrokenLink{"WrongCertificateAuthority",
                   [](F& f) { f.trust(*F::otherAuthority_); },
                   StepId::PrintServer,
                   t::CheckServerTls,
                   {},
                   ServerStage::Tls},
        BrokenLink{"NameNotFound",
                   [](F& f) {
                       // The top-level domain .invalid is reserved and does not resolve. LastIP
                       // still leads to the double, so the lookup of ServerName is the one thing
                       // broken.
                       f.changePreferences({{"ServerName", "print-server.invalid"}});
                   },
                   StepId::PrintServer,
                   t::CheckServerNameLookup,
                   {},
                   ServerStage::NameLookup},
        BrokenLink{"HttpStatus",
                   [](F& f) {
                       // The connection and the certificate are in order here, so the failure
                       // belongs to the HTTP status and not to an earlier stage.
                       f.server->setAnswer(
                           "api/getServerIP",
                           tools::ScriptedAnswer(502, "<html>Bad gateway</html>", "text/html"));
                   },
                   StepId::PrintServer,
                   t::CheckServerHttpStatus,
                   {},
                   ServerStage::HttpStatus},
        BrokenLink{"LoginRefused",
                   [](F& f) {
                       // The HTTP status is 200 and the refusal stands in the body, as code 401.
                       // That is what tells the Login stage from the HttpStatus stage of the row
                       // above.
                       f.server->setAnswer(
                           "vorundUserLogin",
                           tools::ScriptedAnswer(200, R"({"code":401,"msg":"no such user"})"));
                   },
                   StepId::PrintServer,
                   t::CheckServerLoginRefused,
                   {},
                   ServerStage::Login},
        BrokenLink{"AnotherDefault",
                   [](F& f) {
                       // A second, working queue, for which SetUp linked the socket backend.
                       // Nothing is printed to it. The first queue stays as it was, so only the
                       // choice of default is wrong.
                       f.lpadmin({"-p", "Office_Laser", "-E", "-v", "socket://127.0.0.1:9", "-P",
                                  (f.env.resourcesPath() / "lintora.ppd").string()});
                       f.lpadmin({"-d", "Office_Laser"});
                   },
                   StepId::DefaultPrinter,
                   t::CheckDefaultOther,
                   {}}),
    [](const ::testing::TestParamInfo<BrokenLink>& info) { return std::string(info.param.link); });

// Not a row of the table, because the proxy has to live until the check has run.
TEST_F(PrinterCheckCupsTest, AProxyThatRefusesFailsThePrintServerStepAtTheProxy) {
    if (!test::Tinyproxy::available()) GTEST_SKIP() << "tinyproxy is not installed";
    test::Tinyproxy proxy;
    ASSERT_TRUE(proxy.start("office", "right-password")) << proxy.error();
    // The proxy's address is stored in four parts, here 127, 0, 0 and 1. The user name is right
    // and the password is not, so the proxy is reached and refuses, which sets this case apart
    // from a proxy that is down.
    changePreferences({{"UseProxy", "1"},
                       {"ProxyIP1", "127"},
                       {"ProxyIP2", "0"},
                       {"ProxyIP3", "0"},
                       {"ProxyIP4", "1"},
                       {"ProxyPort", std::to_string(proxy.port())},
                       {"UserName", "office"},
                       {"Password", "wrong-password"}});
    const auto results = runCheck();
    for (const auto& result : results) {
        if (result.id == StepId::PrintServer) {
            EXPECT_EQ(result.outcome, Outcome::Failed);
            EXPECT_EQ(result.stage, ServerStage::Proxy) << result.detail;
            EXPECT_THAT(result.detail, ::testing::StartsWith(opening(t::CheckServerProxy)));
        } else {
            EXPECT_EQ(result.outcome, Outcome::Passed) << reportLine(result, strings);
        }
    }
    // The double stands behind the proxy, so a request recorded there would mean that the check
    // had gone around it or been let through.
    EXPECT_TRUE(server->requests().empty()) << "the proxy let the request through";
}

// The command line: one line per step in the user's language, or one JSON object with every
// step; 0 only when every step passed.
TEST_F(PrinterCheckCupsTest, TheCommandLineReportsEveryStepAndExitsByTheOutcome) {
    // Runs the command line inside the test's process, with both streams caught. It returns the
    // exit status and the standard output.
    auto run = [&](std::vector<std::string> arguments, const std::string& language) {
        unattended::RunContext context;
        context.programName = "bexomer-settings";
        context.edition = app::Edition::Settings;
        context.environment = env.environment();
        context.strings = platform::StringTable::load(env.environment().bundle, {language});
        context.interfaces = &interfaces;
        context.printSystem = printSystem.get();
        // The local variable hides the fixture's method of the same name, hence this->.
        context.checkPlaces = this->context().places;
        std::ostringstream out, err;
        context.out = &out;
        context.err = &err;
        const int status = unattended::runWithoutWindow(arguments, context);
        return std::make_pair(status, out.str());
    };

    auto [passed, json] = run({"--check", "--json"}, "en");
    EXPECT_EQ(passed, 0);
    auto report = nlohmann::json::parse(json);
    EXPECT_EQ(report["ok"], true);
    ASSERT_EQ(report["steps"].size(), kSteps.size());
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        EXPECT_EQ(report["steps"][i]["id"], kSteps[i].name);
        EXPECT_EQ(report["steps"][i]["ok"], true);
    }

    // The backend stays away for the rest of the test, so the text run and the second JSON run
    // report the same failure.
    fs::remove(backendPath());
    auto [failed, lines] = run({"--check"}, "zh-Hans");
    EXPECT_EQ(failed, unattended::kCheckFailed);
    const auto chinese = platform::StringTable::load(env.environment().bundle, {"zh-Hans"});
    std::istringstream in(lines);
    std::vector<std::string> said;
    for (std::string line; std::getline(in, line);) said.push_back(line);
    // One line for each step and a summary at the end. With the steps in the order of kSteps,
    // index 2 is the backend's line, as it is in the JSON below.
    ASSERT_EQ(said.size(), kSteps.size() + 1) << lines;
    EXPECT_THAT(said[2], ::testing::StartsWith(chinese.localizedString(t::CheckMarkFailed, "")));
    EXPECT_THAT(said[2], ::testing::HasSubstr(chinese.localizedString(t::CheckStepBackend, "")));
    EXPECT_EQ(said.back(), chinese.localizedString(t::CheckSummaryFailed, ""));
    EXPECT_THAT(lines, ::testing::Not(::testing::HasSubstr(kPrintUserId)));

    auto [jsonFailed, failedJson] = run({"--check", "--json"}, "en");
    EXPECT_EQ(jsonFailed, unattended::kCheckFailed);
    report = nlohmann::json::parse(failedJson);
    EXPECT_EQ(report["ok"], false);
    EXPECT_EQ(report["steps"][2]["id"], "backend");
    EXPECT_EQ(report["steps"][2]["ok"], false);
}

TEST_F(PrinterCheckCupsTest, TheTestPageReachesTheSpoolOfAHealthyQueue) {
    // The 120 seconds are an upper limit for a slow machine.
    const auto result = printTestPage(context(), std::chrono::seconds(120));
    EXPECT_EQ(result.outcome, TestPageOutcome::Arrived) << result.detail << cups->logTail();
    ASSERT_GT(result.jobId, 0);
    // The kept file carries the scheduler's job number: job 7 is job-7.pdf. Looking it up by the
    // returned ID ties the file to this very page.
    const fs::path kept = spoolDir() / ("job-" + std::to_string(result.jobId) + ".pdf");
    ASSERT_TRUE(fs::exists(kept));
    // The page we made, both languages on it.
    const std::string pdf = test::readFile(kept);
    EXPECT_THAT(pdf, ::testing::StartsWith("%PDF-"));
    // With "-" as its output file pdftotext writes the text to standard output, where both
    // languages can be searched for.
    auto text = test::runInTestEnvironment({"/usr/bin/pdftotext", kept.string(), "-"});
    EXPECT_THAT(text.standardOutput, ::testing::HasSubstr("Bexomer test page"));
    EXPECT_THAT(text.standardOutput, ::testing::HasSubstr("测试页"));
}

// Root checking a user's printing (sudo): the user's copy of the preferences is a link of the
// user's to a file only root may read, which names a print server and a print user ID of its
// own. Nothing of that file is read: its server gets no request, its ID goes nowhere and no
// output shows either; the step says the user's copy cannot be read, and the print-server step
// takes the computer's copy.
TEST_F(PrinterCheckCupsTest, RootFollowsNoLinkOfTheUsersToAFileOnlyRootMayRead) {
    constexpr uid_t kUser = 65534;
    // Differs from kPrintUserId, so finding it in a request or a report can only mean that root's
    // file was read.
    constexpr const char* kHiddenUid = "70465517";
    // A fully working server with a trusted certificate. If the check followed the link, its
    // request would succeed and be recorded here, so an empty list is real evidence.
    tools::PrintServerDouble hidden(
        tools::PrintServerDouble::Options{"127.0.0.1", 0, certificates_->serverCertificate.string(),
                                          certificates_->serverKey.string()});
    ASSERT_TRUE(hidden.start()) << hidden.error();
    const std::string hiddenPort = std::to_string(hidden.port());

    const fs::path rootOnly = rootDir() / "root-only.plist";
    auto entries = preferences();
    for (auto& [key, value] : entries) {
        if (key == "ServerPort" || key == "LastIPPort") value = hiddenPort;
        if (key == "UID") value = kHiddenUid;
    }
    writePreferences(rootOnly, entries);
    // The writer makes the file with mode 0644, so it is closed to others only afterwards.
    fs::permissions(rootOnly, fs::perms(0600));
    // The user's home, its folders and the link are the user's.
    const fs::path userCopy = env.installedPreferencesPath();
    // create_symlink fails if the name is taken, and SetUp has written a plain file there.
    fs::remove(userCopy);
    fs::create_symlink(rootOnly, userCopy);
    // lchown changes the link itself. chown would follow it and hand root's file to the user, and
    // the case under test would be gone.
    ASSERT_EQ(lchown(userCopy.c_str(), kUser, kUser), 0);
    const fs::path home = env.environment().homeDirectory;
    // Goes from the folder of the copy up to the home folder, that one included. It relies on the
    // copy lying below home, since only then does it meet the parent where it stops.
    for (fs::path p = userCopy.parent_path(); p != home.parent_path(); p = p.parent_path()) {
        ASSERT_EQ(chown(p.c_str(), kUser, kUser), 0) << p;
    }

    const auto results = runCheck();
    for (const auto& result : results) {
        const std::string line = reportLine(result, strings);
        if (result.id == StepId::Preferences) {
            EXPECT_EQ(result.outcome, Outcome::Failed) << line;
            // The text names the link's own path and not the file it leads to.
            EXPECT_EQ(result.detail,
                      app::filledText(strings.localizedString(t::CheckPreferencesUnreadable, ""),
                                      userCopy.string()));
        } else {
            EXPECT_EQ(result.outcome, Outcome::Passed) << line;
        }
    }
    EXPECT_TRUE(hidden.requests().empty()) << "the server named only in root's file was asked";
    for (const auto& request : server->requests()) {
        EXPECT_THAT(request.target, ::testing::Not(::testing::HasSubstr(kHiddenUid)));
        EXPECT_THAT(request.body, ::testing::Not(::testing::HasSubstr(kHiddenUid)));
    }
    const std::string said = textReport(results, strings) + jsonReport(results);
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr(kHiddenUid)));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr(hiddenPort)));
}

// Run as root, the test page makes no file where a user may write: TMPDIR and HOME name folders
// of a user's, and every file made in them during the run is seen, also one removed again.
TEST_F(PrinterCheckCupsTest, TheTestPageMakesNoFileInAUsersFolders) {
    constexpr uid_t kUser = 65534;
    const fs::path userTemp = env.root() / "user-tmp";
    fs::create_directories(userTemp);
    const fs::path home = env.environment().homeDirectory;
    for (const fs::path& folder : {userTemp, home}) {
        ASSERT_EQ(chown(folder.c_str(), kUser, kUser), 0) << folder;
    }
    setEnvironment("TMPDIR", userTemp.string());

    TestPageResult result;
    // The result is empty when the system cannot watch folders. The page is printed inside the
    // callback, so the watch covers the whole run.
    const auto made = test::filesMadeWhile(
        {userTemp, home}, [&] { result = printTestPage(context(), std::chrono::seconds(120)); });
    // Checked before the skip below, so a page that does not arrive fails the test even where the
    // watch is impossible.
    EXPECT_EQ(result.outcome, TestPageOutcome::Arrived) << result.detail << cups->logTail();
    if (!made) GTEST_SKIP() << "this system cannot watch a folder for files made in it";
    EXPECT_TRUE(made->empty()) << "made during the run: " << ::testing::PrintToString(*made);
    // Only the temporary folder can be asked for emptiness, as home already holds the user's
    // preferences.
    EXPECT_TRUE(fs::is_empty(userTemp));
}

TEST_F(PrinterCheckCupsTest, TheTestPageOfABrokenSpoolFailsWithinTheTimeAllowed) {
    ASSERT_EQ(chown(spoolDir().c_str(), 0, 0), 0);  // the backend can no longer write there
    const auto result = printTestPage(context(), std::chrono::seconds(120));
    // It stops at the failed job (or the queue the failure stopped), long before the time-out.
    EXPECT_EQ(result.outcome, TestPageOutcome::Failed) << result.detail << cups->logTail();
    // The failed job must leave nothing behind, not even a partly written file.
    EXPECT_TRUE(fs::is_empty(spoolDir()));
}

}  // namespace
}  // namespace bx::check
