// The bundle's real install and default-printer scripts against a CUPS scheduler of the test's
// own: the queue is created and made the default, and a PDF printed to it reaches the lintora
// backend's spool folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "app/text_keys.h"
#include "platform/child_process.h"
#include "platform/log.h"
#include "platform/property_list.h"
#include "platform/shell_script_host.h"
#include "platform/string_table.h"
#include "private_cups.h"
#include "script_test_helpers.h"
#include "scripts/printer_installer.h"
#include "support/processes.h"
#include "support/test_environment.h"
#include "support/test_pdf.h"
#include "unattended/machine_state.h"
#include "unattended/unattended_run.h"

namespace bx::install {
namespace {

namespace fs = std::filesystem;
using platform::runChildProcess;

using test::largePdf;
using test::onePagePdf;

std::string output(const std::vector<std::string>& argv) {
    auto run = test::runInTestEnvironment(argv);
    return run.standardOutput + run.standardError;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

class CupsInstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the install script and CUPS's backends need root";
        ASSERT_TRUE(fs::exists("/usr/sbin/cupsd") && fs::exists("/usr/sbin/lpadmin"))
            << "CUPS is not installed: run scripts/install-deps.sh";
        // CUPS's own user runs the backend, which writes below the test's folder.
        fs::permissions(env.root(), fs::perms(0755));
        for (const char* name :
             {"InstallPkg.sh", "setDefalutPrinter.sh", "CopyPlist.sh", "UninstallPkg.sh",
              "bexomer-common.sh", "lintora", "lintora.ppd"}) {
            env.copyResource(name);
        }
        cups = std::make_unique<test::PrivateCups>(env.root() / "cups",
                                                   std::vector<std::pair<std::string, std::string>>{
                                                       {"LINTORA_SPOOL_DIR", spoolDir().string()},
                                                       {"LINTORA_STATE_DIR", stateDir().string()}});
        // Real printers' queues print through the system's socket backend.
        fs::create_directories(cups->serverBin() / "backend");
        fs::create_symlink("/usr/lib/cups/backend/socket", cups->serverBin() / "backend/socket");
        // The test's own CUPS clients, and the program's environment (the default-printer
        // script runs with the user's).
        setEnvironment("CUPS_SERVER", cups->socket().string());
        setEnvironment("CUPS_SERVERROOT", cups->serverRoot().string());
        setEnvironment("HOME", env.environment().homeDirectory);
        // The scripts get their folders and CUPS only through the script host's option.
        host = std::make_unique<platform::ShellScriptHost>(
            test::hostOptions({{"CUPS_SERVER", cups->socket().string()},
                               {"CUPS_SERVERROOT", cups->serverRoot().string()},
                               {"CUPS_SERVERBIN", cups->serverBin().string()},
                               {"BEXOMER_ROOT", rootDir().string()}}));
        installer = std::make_unique<scripts::QVPrinterInstaller>(env.environment(), *host);
        auto failure = cups->start();
        ASSERT_FALSE(failure.has_value()) << *failure;
    }
    void TearDown() override {
        if (cups) cups->stop();
    }

    void setEnvironment(const char* name, const std::string& value) {
        variables.push_back(std::make_unique<test::ScopedEnvironmentVariable>(name, value));
    }
    fs::path rootDir() const { return env.root() / "root"; }
    fs::path spoolDir() const { return rootDir() / "var/spool/lintora"; }
    fs::path stateDir() const { return rootDir() / "var/lib/bexomer"; }

    // What the setup window's Install writes before the install runs.
    void writePreferences(const std::string& printerName, const std::string& userID = "123456",
                          const platform::OrderedStringDictionary& more = {}) {
        writtenFile = env.makeSaveFolder();
        platform::OrderedStringDictionary entries = {{"PrinterDescription", printerName},
                                                     {"UID", userID}};
        entries.insert(entries.end(), more.begin(), more.end());
        auto written = platform::writeXmlPropertyListAtomically(writtenFile, entries);
        ASSERT_TRUE(written.ok) << written.error;
    }
    bool install(const std::string& printerName) {
        return installer->runShellInstallPkg("123456", printerName, "lintora:/",
                                             writtenFile.string());
    }
    std::string failureReport() const {
        return ::testing::PrintToString(log.lines()) + "\n" + cups->logTail();
    }

    std::vector<std::string> lintoraQueues() const {
        std::vector<std::string> queues;
        for (const auto& line : lines(output({"/usr/bin/lpstat", "-v"}))) {
            const std::string prefix = "device for ";
            auto at = line.find(": lintora:/");
            if (line.rfind(prefix, 0) == 0 && at != std::string::npos) {
                queues.push_back(line.substr(prefix.size(), at - prefix.size()));
            }
        }
        return queues;
    }
    std::string device(const std::string& queue) const {
        for (const auto& line : lines(output({"/usr/bin/lpstat", "-v", queue}))) {
            auto at = line.find(": ");
            if (line.rfind("device for ", 0) == 0 && at != std::string::npos) {
                return line.substr(at + 2);
            }
        }
        return {};
    }
    std::string defaultQueue() const {
        const std::string prefix = "system default destination: ";
        for (const auto& line : lines(output({"/usr/bin/lpstat", "-d"}))) {
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        }
        return {};
    }
    // A real printer's queue, as the machine's administrator set it up.
    void addPrinterQueue(const std::string& queue, const std::string& deviceUri) {
        auto run = test::runInTestEnvironment(
            {"/usr/sbin/lpadmin", "-p", queue, "-E", "-v", deviceUri, "-P",
             (env.resourcesPath() / "lintora.ppd").string(), "-D", "Real printer"});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    }
    void removeAllQueues() {
        for (const auto& line : lines(output({"/usr/bin/lpstat", "-v"}))) {
            const std::string prefix = "device for ";
            auto at = line.find(": ");
            if (line.rfind(prefix, 0) != 0 || at == std::string::npos) continue;
            test::runInTestEnvironment(
                {"/usr/sbin/lpadmin", "-x", line.substr(prefix.size(), at - prefix.size())});
        }
    }

    std::string description(const std::string& queue) const {
        for (const auto& line : lines(output({"/usr/bin/lpstat", "-l", "-p", queue}))) {
            auto at = line.find("Description: ");
            if (at != std::string::npos) return line.substr(at + 13);
        }
        return {};
    }

    // Sends a document to the queue; answers the job's number.
    std::optional<std::string> submit(const std::string& queue, const std::string& content) {
        const fs::path document = env.root() / "page.pdf";
        test::writeFile(document, content);
        auto lp =
            test::runInTestEnvironment({"/usr/bin/lp", "-d", queue, "-t", "test page", document});
        const std::string said = lp.standardOutput;
        auto open = said.find(" (");
        auto dash = said.rfind('-', open);
        if (lp.exitStatus != 0 || open == std::string::npos || dash == std::string::npos) {
            ADD_FAILURE() << "lp: " << said << lp.standardError;
            return std::nullopt;
        }
        return said.substr(dash + 1, open - dash - 1);
    }

    // Waits until `done` holds. Generous: filters on a slow machine take their time, and speed
    // is not what is tested.
    bool waitFor(const std::function<bool()>& done, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "never: " << what << "\n"
                              << output({"/usr/bin/lpstat", "-W", "all", "-l", "-o"})
                              << cups->logTail();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return true;
    }

    // Waits until the backend has kept the job under `name` ("job-<id>" unless given).
    std::optional<fs::path> waitUntilKept(const std::string& queue, const std::string& job,
                                          std::string name = {}) {
        if (name.empty()) name = "job-" + job;
        const fs::path kept = spoolDir() / (name + ".pdf");
        if (!waitFor([&] { return fs::exists(kept); },
                     "job " + job + " kept as " + kept.string())) {
            return std::nullopt;
        }
        const std::string info = test::readFile(spoolDir() / (name + ".info"));
        EXPECT_NE(info.find("job=" + job + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("printer=" + queue + "\n"), std::string::npos) << info;
        return kept;
    }

    // Prints a PDF to the queue and waits until the backend has kept it; answers the kept file.
    std::optional<fs::path> printAndWait(const std::string& queue) {
        auto job = submit(queue, onePagePdf());
        if (!job) return std::nullopt;
        return waitUntilKept(queue, *job);
    }

    // What `lpstat -l` says of a job, the state message among it ("" when CUPS lists no such
    // job).
    std::string jobReport(const std::string& queue, const std::string& job) const {
        const std::string said = output({"/usr/bin/lpstat", "-W", "all", "-l", "-o", queue});
        const std::string head = queue + "-" + job + " ";
        auto at = said.find(head);
        if (at == std::string::npos) return {};
        auto next = said.find("\n" + queue + "-", at + head.size());
        return said.substr(at, next == std::string::npos ? std::string::npos : next - at);
    }
    bool enabled(const std::string& queue) const {
        const std::string said = output({"/usr/bin/lpstat", "-p", queue});
        return said.find("enabled") != std::string::npos &&
               said.find("disabled") == std::string::npos;
    }

    fs::path backend() const { return cups->serverBin() / "backend" / "lintora"; }
    fs::path systemCopy() const {
        return rootDir() / "Library/Preferences/com.selbo.Bexomer.plist";
    }
    bool installPrinter(const std::string& printerName) {
        writePreferences(printerName);
        return install(printerName);
    }

    // What the scripts change, in words: every queue's device and whether it accepts jobs, its
    // description, error policy and whether it is shared (from printers.conf, which the private
    // scheduler writes a moment after it answers), the name in each printer description, the
    // default, the backend, the spool folder, the state and both preferences copies.
    std::string machine() const {
        std::vector<std::string> said = lines(output({"/usr/bin/lpstat", "-v"}));
        said.push_back("default: " + defaultQueue());
        for (const auto& line : lines(output({"/usr/bin/lpstat", "-a"}))) {
            said.push_back(line.substr(0, line.find(" since ")));
        }
        std::string printer;
        for (const auto& line : lines(test::readFile(cups->serverRoot() / "printers.conf"))) {
            if (line.rfind("<Printer ", 0) == 0 || line.rfind("<DefaultPrinter ", 0) == 0) {
                printer = line.substr(line.find(' ') + 1);
            }
            for (const char* key : {"Info ", "ErrorPolicy ", "Shared "}) {
                if (line.rfind(key, 0) == 0) said.push_back("printers.conf " + printer + line);
            }
        }
        if (fs::is_directory(cups->serverRoot() / "ppd")) {
            for (const auto& entry : fs::directory_iterator(cups->serverRoot() / "ppd")) {
                for (const auto& line : lines(test::readFile(entry.path()))) {
                    if (line.rfind("*NickName:", 0) == 0) {
                        said.push_back(entry.path().filename().string() + " " + line);
                    }
                }
            }
        }
        auto describe = [&](const fs::path& path) {
            const auto status = fs::symlink_status(path);
            if (!fs::exists(status)) return path.string() + ": none";
            if (fs::is_directory(status)) return path.string() + ": a folder";
            return fmt::format("{}: mode {:o}: {}", path.string(), test::fileMode(path),
                               test::readFile(path));
        };
        for (const fs::path& path :
             {backend(), spoolDir(), stateDir(), systemCopy(), env.installedPreferencesPath()}) {
            said.push_back(describe(path));
        }
        if (fs::is_directory(stateDir())) {
            for (const auto& entry : fs::recursive_directory_iterator(stateDir())) {
                said.push_back(describe(entry.path()));
            }
        }
        std::sort(said.begin(), said.end());
        std::string text;
        for (const auto& line : said) text += line + "\n";
        return text;
    }
    // The machine once the scheduler has written its files, when it comes to be as expected.
    std::string machineOnceSettled(const std::string& expected) const {
        std::string now = machine();
        for (int i = 0; i < 50 && now != expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            now = machine();
        }
        return now;
    }

    void expectAPdfOfOnePage(const fs::path& file) {
        EXPECT_EQ(test::readFile(file).substr(0, 5), "%PDF-");
        const std::string info = output({"/usr/bin/pdfinfo", file});
        EXPECT_TRUE(std::regex_search(info, std::regex(R"(\nPages:\s+1\n)"))) << info;
    }

    test::TestEnvironment env;
    fs::path writtenFile;  // the last file writePreferences wrote
    std::vector<std::unique_ptr<test::ScopedEnvironmentVariable>> variables;
    std::unique_ptr<test::PrivateCups> cups;
    std::unique_ptr<platform::ShellScriptHost> host;
    std::unique_ptr<scripts::QVPrinterInstaller> installer;
    platform::LogCapture log;
};

TEST_F(CupsInstallTest, InstallCreatesTheDefaultQueueThatPrints) {
    writePreferences("Office PDF");
    const std::string written = test::readFile(writtenFile);
    ASSERT_TRUE(install("Office PDF")) << failureReport();

    EXPECT_EQ(lintoraQueues(), std::vector<std::string>{"Office_PDF"});
    EXPECT_EQ(description("Office_PDF"), "Office PDF");
    EXPECT_NE(output({"/usr/bin/lpstat", "-p", "Office_PDF"}).find("enabled"), std::string::npos);
    EXPECT_NE(output({"/usr/bin/lpstat", "-a", "Office_PDF"}).find("accepting requests"),
              std::string::npos);
    EXPECT_NE(output({"/usr/bin/lpstat", "-d"}).find("system default destination: Office_PDF"),
              std::string::npos)
        << failureReport();

    // The driver: a root-owned backend CUPS runs as its own user, and that user's spool folder.
    const fs::path backend = cups->serverBin() / "backend" / "lintora";
    EXPECT_EQ(test::fileOwner(backend), 0u);
    EXPECT_EQ(test::fileMode(backend), 0755u);
    EXPECT_EQ(test::fileMode(spoolDir()), 0700u);
    // The preferences, in the user's path and the system's, and gone with their own folder.
    EXPECT_FALSE(fs::exists(fs::symlink_status(writtenFile.parent_path())));
    EXPECT_EQ(test::readFile(env.installedPreferencesPath()), written);
    EXPECT_EQ(test::fileMode(env.installedPreferencesPath()), 0600u);
    const fs::path systemCopy = rootDir() / "Library/Preferences/com.selbo.Bexomer.plist";
    EXPECT_EQ(test::readFile(systemCopy), written);
    EXPECT_EQ(test::fileMode(systemCopy), 0600u);

    auto kept = printAndWait("Office_PDF");
    ASSERT_TRUE(kept.has_value());
    expectAPdfOfOnePage(*kept);

    // Installing the same printer again updates the one queue.
    writePreferences("Office PDF");
    ASSERT_TRUE(install("Office PDF")) << failureReport();
    EXPECT_EQ(lintoraQueues(), std::vector<std::string>{"Office_PDF"});
}

TEST_F(CupsInstallTest, WhatAnUnattendedRunComparesSeesWhatAnInstallChanged) {
    const unattended::PrintingSetupState machine(
        {env.installedPreferencesPath().string(),
         (rootDir() / "Library/Preferences/com.selbo.Bexomer.plist").string()});
    const std::string before = machine.snapshot();
    writePreferences("Office PDF");
    ASSERT_TRUE(install("Office PDF")) << failureReport();
    const std::string installed = machine.snapshot();
    EXPECT_NE(installed, before);
    EXPECT_NE(installed.find("Office_PDF"), std::string::npos) << installed;

    // The same install again changes nothing.
    writePreferences("Office PDF");
    ASSERT_TRUE(install("Office PDF")) << failureReport();
    EXPECT_EQ(machine.snapshot(), installed);

    // Another print user ID changes only the preferences; another default only the destination.
    writePreferences("Office PDF", "654321");
    ASSERT_TRUE(
        installer->runShellInstallPkg("654321", "Office PDF", "lintora:/", writtenFile.string()));
    const std::string otherUser = machine.snapshot();
    EXPECT_NE(otherUser, installed);
    addPrinterQueue("Real_Printer", "socket://127.0.0.1:9");
    EXPECT_EQ(machine.snapshot(), otherUser) << "another printer's queue is none of ours";
    ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", "Real_Printer"}).exitStatus,
              0);
    EXPECT_NE(machine.snapshot(), otherUser);
}

TEST_F(CupsInstallTest, AwkwardPrinterNamesNameOneQueueEach) {
    // Without the preferences file the install fails before it changes anything.
    writtenFile = env.makeSaveFolder();
    EXPECT_FALSE(install("Office PDF"));
    EXPECT_EQ(log.count("com.selbo.Bexomer.plist is missing"), 1u) << failureReport();
    EXPECT_TRUE(lintoraQueues().empty());

    struct Case {
        std::string printerName;
        std::string queue;
    } cases[] = {
        {"Bob's \"PDF\" $HOME", "Bob_s_PDF_HOME"},
        {"\xe5\x8a\x9e\xe5\x85\xac\xe5\xae\xa4 PDF", "\xe5\x8a\x9e\xe5\x85\xac\xe5\xae\xa4_PDF"},
        {"`id`$(touch pwned)\\", "id_touch_pwned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printerName);
        writePreferences(c.printerName);
        ASSERT_TRUE(install(c.printerName)) << failureReport();
        EXPECT_THAT(lintoraQueues(), ::testing::Contains(c.queue));
        EXPECT_EQ(description(c.queue), c.printerName);
        EXPECT_NE(output({"/usr/bin/lpstat", "-d"}).find("system default destination: " + c.queue),
                  std::string::npos);
        auto kept = printAndWait(c.queue);
        ASSERT_TRUE(kept.has_value());
        expectAPdfOfOnePage(*kept);
    }
    EXPECT_EQ(lintoraQueues().size(), std::size(cases));
}

TEST_F(CupsInstallTest, AnotherPrintersQueueIsNeverTakenOver) {
    const std::string hp = "socket://127.0.0.1:9";
    const std::string other = "socket://127.0.0.1:19";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> existing;  // queue, device
        std::string queue;                                          // the one the install makes
    } cases[] = {
        {"a real printer's queue of that name", {{"Office_HP", hp}}, "Office_HP_2"},
        {"its name in other letters' case", {{"office_hp", hp}}, "Office_HP_2"},
        {"the next name taken too", {{"Office_HP", hp}, {"Office_HP_2", other}}, "Office_HP_3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeAllQueues();
        for (const auto& [queue, uri] : c.existing) addPrinterQueue(queue, uri);
        ASSERT_EQ(
            test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", c.existing[0].first}).exitStatus,
            0);

        writePreferences("Office HP");
        ASSERT_TRUE(install("Office HP")) << failureReport();
        for (const auto& [queue, uri] : c.existing) {
            EXPECT_EQ(device(queue), uri) << queue;
            EXPECT_EQ(description(queue), "Real printer") << queue;
        }
        EXPECT_EQ(lintoraQueues(), std::vector<std::string>{c.queue});
        EXPECT_EQ(description(c.queue), "Office HP");
        EXPECT_EQ(defaultQueue(), c.queue);

        // Installing again updates our queue, still leaving the others alone.
        writePreferences("Office HP");
        ASSERT_TRUE(install("Office HP")) << failureReport();
        EXPECT_EQ(lintoraQueues(), std::vector<std::string>{c.queue});
        for (const auto& [queue, uri] : c.existing) EXPECT_EQ(device(queue), uri) << queue;
    }

    // A recorded queue name that has since gone to a real printer does not become the default.
    ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/lpadmin", "-x", "Office_HP_3"}).exitStatus, 0);
    addPrinterQueue("Office_HP_3", other);
    ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", "Office_HP"}).exitStatus, 0);
    EXPECT_FALSE(installer->setDefaultPrinter());
    EXPECT_EQ(defaultQueue(), "Office_HP");
}

// Without the record of the last install, the default-printer script takes the one lintora queue
// there is, and does not guess among several.
TEST_F(CupsInstallTest, DefaultPrinterWithoutARecordTakesTheOnlyLintoraQueue) {
    writePreferences("First");
    ASSERT_TRUE(install("First")) << failureReport();
    addPrinterQueue("Second", "lintora:/");
    ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", "Second"}).exitStatus, 0);
    fs::remove(rootDir() / "var/lib/bexomer/last-queue");
    auto setDefault = [&] { return host->run(installer->setDefaultPrinterSource()); };

    auto two = setDefault();
    ASSERT_TRUE(two.error.has_value());
    EXPECT_EQ(two.error->number, 1);
    EXPECT_THAT(two.error->message,
                ::testing::HasSubstr("cannot tell which print queue was installed last"));
    EXPECT_EQ(defaultQueue(), "Second");

    ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/lpadmin", "-x", "Second"}).exitStatus, 0);
    auto one = setDefault();
    EXPECT_TRUE(one.succeeded()) << (one.error ? one.error->message : "");
    EXPECT_EQ(defaultQueue(), "First") << failureReport();
}

// What becomes of a job the backend cannot keep, under the error policy CUPS itself defaults to
// (stop-printer, which the private scheduler has): never a stopped queue, and a reason the user
// can read in the job's state message.
TEST_F(CupsInstallTest, AJobThatCannotBeKeptNeverStopsTheQueue) {
    // Queues of ours that earlier installs made under the scheduler's default policy get ours
    // on the next install.
    writePreferences("Office PDF");
    ASSERT_TRUE(install("Office PDF")) << failureReport();
    for (const char* queue : {"Office_PDF", "Earlier"}) {
        auto run =
            test::runInTestEnvironment({"/usr/sbin/lpadmin", "-p", queue, "-E", "-v", "lintora:/",
                                        "-P", (env.resourcesPath() / "lintora.ppd").string(), "-o",
                                        "printer-error-policy=stop-printer"});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    }
    writePreferences("Office PDF");
    ASSERT_TRUE(install("Office PDF")) << failureReport();
    EXPECT_TRUE(waitFor(
        [&] {
            const std::string conf = test::readFile(cups->serverRoot() / "printers.conf");
            std::size_t count = 0;
            for (auto at = conf.find("\nErrorPolicy abort-job\n"); at != std::string::npos;
                 at = conf.find("\nErrorPolicy abort-job\n", at + 1)) {
                ++count;
            }
            return count == 2;
        },
        "both queues with the error policy abort-job in printers.conf"));

    // A spool folder CUPS's user cannot write to: the job waits to be tried again.
    fs::permissions(spoolDir(), fs::perms::owner_read | fs::perms::owner_exec);
    auto waiting = submit("Office_PDF", onePagePdf());
    ASSERT_TRUE(waiting.has_value());
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string report = jobReport("Office_PDF", *waiting);
            return report.find("is missing or not writable") != std::string::npos &&
                   report.find("resources-are-not-ready") != std::string::npos;
        },
        "job " + *waiting + " held with its reason"));
    EXPECT_TRUE(enabled("Office_PDF")) << output({"/usr/bin/lpstat", "-l", "-p", "Office_PDF"});

    // Mended, the next job lands, and so does the one that waited once it is released.
    fs::permissions(spoolDir(), fs::perms::owner_all);
    EXPECT_TRUE(printAndWait("Office_PDF").has_value());
    ASSERT_EQ(
        test::runInTestEnvironment({"/usr/bin/lp", "-i", *waiting, "-H", "resume"}).exitStatus, 0);
    EXPECT_TRUE(waitUntilKept("Office_PDF", *waiting).has_value());
    EXPECT_TRUE(enabled("Office_PDF"));
}

TEST_F(CupsInstallTest, AJobOverTheSizeLimitIsCancelledAndTheNextOnePrints) {
    writePreferences("Office PDF", "123456", {{"SpoolMaxJobMB", "1"}});
    ASSERT_TRUE(install("Office PDF")) << failureReport();
    // What the backend reads: the preset's limit, and the default floor.
    EXPECT_EQ(test::readFile(rootDir() / "var/lib/bexomer/spool-limits"),
              "SpoolMaxJobMB=1\nSpoolMinFreeMB=1024\n");

    auto large = submit("Office_PDF", largePdf(3u << 20));
    ASSERT_TRUE(large.has_value());
    // Ended (no longer among the jobs not completed), with its reason.
    ASSERT_TRUE(waitFor(
        [&] {
            return jobReport("Office_PDF", *large)
                           .find("larger than the largest job this printer keeps (1 MB)") !=
                       std::string::npos &&
                   output({"/usr/bin/lpstat", "-o", "Office_PDF"})
                           .find("Office_PDF-" + *large + " ") == std::string::npos;
        },
        "job " + *large + " cancelled with its reason"));
    EXPECT_TRUE(enabled("Office_PDF"));
    for (const auto& entry : fs::directory_iterator(spoolDir())) {
        EXPECT_EQ(entry.path().filename().string().find("job-" + *large), std::string::npos)
            << entry.path();
    }

    auto next = printAndWait("Office_PDF");
    ASSERT_TRUE(next.has_value());
    expectAPdfOfOnePage(*next);
}

// CUPS numbers jobs from 1 again when it has lost its job cache, while the driver may not have
// sent the earlier job of that number on yet.
TEST_F(CupsInstallTest, AJobNumberUsedAgainKeepsBothJobs) {
    writePreferences("Office PDF");
    ASSERT_TRUE(install("Office PDF")) << failureReport();
    auto first = submit("Office_PDF", onePagePdf("First job"));
    ASSERT_TRUE(first.has_value());
    auto kept = waitUntilKept("Office_PDF", *first);
    ASSERT_TRUE(kept.has_value());
    const std::string firstDocument = test::readFile(*kept);

    cups->stop();
    cups->forgetJobs();
    auto failure = cups->start();
    ASSERT_FALSE(failure.has_value()) << *failure;
    auto again = submit("Office_PDF", onePagePdf("Second job, same number"));
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(*again, *first) << "the scheduler did not number its jobs from the start again";

    auto second = waitUntilKept("Office_PDF", *again, "job-" + *again + "-2");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(test::readFile(*kept), firstDocument);
    EXPECT_NE(test::readFile(*second), firstDocument);
    expectAPdfOfOnePage(*second);
}

// Everything that would keep the copies from being put in place is found before the first change.
TEST_F(CupsInstallTest, ACopyThatCannotBePutInPlaceChangesNothing) {
    const fs::path userCopy = env.installedPreferencesPath();
    const fs::path elsewhere = env.root() / "elsewhere.plist";
    test::writeFile(elsewhere, "someone else's");
    auto aFolderAt = [](const fs::path& path) { fs::create_directories(path / "in use"); };
    auto aLinkAt = [&](const fs::path& path) {
        fs::create_directories(path.parent_path());
        fs::create_symlink(elsewhere, path);
    };
    struct Case {
        const char* name;
        std::function<void()> plant;
        fs::path planted;
    } cases[] = {
        {"a folder at the user's copy", [&] { aFolderAt(userCopy); }, userCopy},
        {"a link at the user's copy", [&] { aLinkAt(userCopy); }, userCopy},
        {"a folder at the system copy", [&] { aFolderAt(systemCopy()); }, systemCopy()},
        {"a link at the system copy", [&] { aLinkAt(systemCopy()); }, systemCopy()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        writePreferences("Office PDF");
        const platform::ScriptOutcome outcome =
            installer->installPkg("123456", "Office PDF", "lintora:/", writtenFile.string());
        ASSERT_TRUE(outcome.error.has_value()) << failureReport();
        EXPECT_EQ(outcome.error->number, 14) << outcome.error->message;
        EXPECT_THAT(outcome.error->message, ::testing::HasSubstr("is a folder or a link"));
        EXPECT_TRUE(lintoraQueues().empty());
        EXPECT_EQ(defaultQueue(), "");
        EXPECT_FALSE(fs::exists(fs::symlink_status(backend())));
        EXPECT_FALSE(fs::exists(fs::symlink_status(spoolDir())));
        EXPECT_FALSE(fs::exists(fs::symlink_status(stateDir())));
        EXPECT_TRUE(fs::is_symlink(c.planted) || fs::is_directory(c.planted / "in use"));
        EXPECT_EQ(test::readFile(elsewhere), "someone else's");
        fs::remove_all(c.planted);
    }
}

// The print user ID cannot be recorded (a folder stands at its file): the install fails after it
// has installed the backend and made or changed the queues, and puts everything back.
TEST_F(CupsInstallTest, AFailureAfterAChangePutsBackWhatWasThere) {
    // The printer description of an older version, told apart by its name.
    const fs::path olderPpd = env.root() / "older.ppd";
    test::writeFile(olderPpd,
                    std::regex_replace(test::readFile(env.resourcesPath() / "lintora.ppd"),
                                       std::regex("\\*NickName: \"[^\"]*\""),
                                       "*NickName: \"An older Bexomer\""));
    auto lpadmin = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "/usr/sbin/lpadmin");
        auto run = test::runInTestEnvironment(arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    };
    struct Case {
        const char* name;
        bool queueThere;  // an install made Office_PDF, which an administrator changed since
    } cases[] = {{"a new queue is removed", false}, {"an updated queue is put back", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeAllQueues();
        fs::remove_all(rootDir());
        fs::remove(backend());
        fs::remove(env.installedPreferencesPath());
        addPrinterQueue("Laser", "socket://127.0.0.1:9");
        lpadmin({"-d", "Laser"});
        // A queue of ours an earlier install made under another name, with the scheduler's
        // policy: the install sets ours on it too. CUPS takes a lintora: device only while a
        // lintora backend is there; without a queue of ours made by the install it goes again.
        test::writeExecutable(backend(), "#!/bin/sh\n# an older backend\n");
        lpadmin({"-p", "Earlier", "-E", "-v", "lintora:/", "-P", olderPpd.string(), "-o",
                 "printer-error-policy=stop-printer"});
        if (!c.queueThere) fs::remove(backend());
        if (c.queueThere) {
            ASSERT_TRUE(installPrinter("Office PDF")) << failureReport();
            lpadmin({"-p", "Office_PDF", "-v", "lintora:/older", "-D", "Older name", "-P",
                     olderPpd.string(), "-o", "printer-error-policy=retry-job", "-o",
                     "printer-is-shared=true"});
            lpadmin({"-p", "Earlier", "-o", "printer-error-policy=stop-printer"});
            lpadmin({"-d", "Laser"});
            test::writeExecutable(backend(), "#!/bin/sh\n# an older backend\n");
            test::writeFile(stateDir() / "last-queue", "Earlier\n");
        }
        fs::remove(stateDir() / "print-user-id");
        fs::create_directories(stateDir() / "print-user-id" / "in the way");
        std::string before;
        ASSERT_TRUE(waitFor(
            [&] {
                before = machine();
                return before.find("Earlier>ErrorPolicy stop-printer") != std::string::npos &&
                       (!c.queueThere || before.find("Info Older name") != std::string::npos);
            },
            "printers.conf with the queues' settings"));

        writePreferences("Office PDF");
        const platform::ScriptOutcome outcome =
            installer->installPkg("123456", "Office PDF", "lintora:/", writtenFile.string());
        ASSERT_TRUE(outcome.error.has_value()) << failureReport();
        EXPECT_EQ(outcome.error->number, 18) << outcome.error->message;
        EXPECT_EQ(machineOnceSettled(before), before) << failureReport();
    }
}

class CupsUninstallTest : public CupsInstallTest {
  protected:
    // Three queues of ours, the last made the default, on a machine whose default was a real
    // printer's before the first install.
    void setUpThreeQueues() {
        removeAllQueues();
        fs::remove_all(rootDir());
        fs::remove(backend());
        fs::remove(env.installedPreferencesPath());
        addPrinterQueue("Laser", "socket://127.0.0.1:9");
        ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", "Laser"}).exitStatus, 0);
        ASSERT_TRUE(installPrinter("Office PDF")) << failureReport();
        for (const char* queue : {"Second", "Third"}) {
            auto run = test::runInTestEnvironment({"/usr/sbin/lpadmin", "-p", queue, "-E", "-v",
                                                   "lintora:/", "-P",
                                                   (env.resourcesPath() / "lintora.ppd").string()});
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        }
        ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", "Third"}).exitStatus, 0);
    }

    struct StepRun {
        int status = -1;  // 128 + the signal when one ended it
        int steps = 0;    // how many of the watched commands it started
        std::string said;
    };
    // Runs UninstallPkg.sh as root in a process group of its own. Each lpstat, lpadmin,
    // cupsreject, cupsaccept, rm and rmdir it starts is a step; before the step `at` (a number,
    // or the first of a command's name) `action` runs in its shell: `kill -s HUP 0` sends the
    // script's group a hang-up, as a terminal that goes away does. With `outputGone` its
    // standard output and error are a pipe nobody reads any more.
    StepRun uninstallWithAStep(const std::string& at, const std::string& action,
                               bool outputGone = false) {
        const fs::path steps = env.root() / "steps";
        const std::string driver = R"(
step() {
    local n
    read -r n <"$BX_STEPS"
    n=$((n + 1))
    echo "$n" >"$BX_STEPS"
    if [ "$n" = "$BX_AT" ] || { [ "$1" = "$BX_AT" ] && [ ! -e "$BX_STEPS.done" ]; }; then
        : >"$BX_STEPS.done"
        eval "$BX_ACTION"
    fi
}
for command in lpstat lpadmin cupsreject cupsaccept rm rmdir; do
    eval "$command() { step $command; command $command \"\$@\"; }"
    export -f "$command"
done
export -f step
echo 0 >"$BX_STEPS"
command rm -f "$BX_STEPS.done"
if [ "$BX_OUTPUT_GONE" = 1 ]; then
    exec 3> >(exit 0)
    wait $!
    setsid -w /bin/bash "$1" "$2" -allowUntrusted >&3 2>&3
else
    setsid -w /bin/bash "$1" "$2" -allowUntrusted
fi
echo "status $?"
read -r n <"$BX_STEPS"
echo "steps $n"
)";
        auto run = runChildProcess(
            {"/bin/bash", "-c", driver, "driver",
             (env.resourcesPath() / "UninstallPkg.sh").string(),
             env.installedPreferencesPath().string()},
            std::vector<std::string>{
                "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C",
                "HOME=" + env.environment().homeDirectory, "CUPS_SERVER=" + cups->socket().string(),
                "CUPS_SERVERROOT=" + cups->serverRoot().string(),
                "CUPS_SERVERBIN=" + cups->serverBin().string(),
                "BEXOMER_ROOT=" + rootDir().string(), "BX_STEPS=" + steps.string(), "BX_AT=" + at,
                "BX_ACTION=" + action, std::string("BX_OUTPUT_GONE=") + (outputGone ? "1" : "0")});
        StepRun result;
        result.said = run.standardOutput + run.standardError;
        std::smatch match;
        if (std::regex_search(run.standardOutput, match,
                              std::regex(R"(status (\d+)\nsteps (\d+))"))) {
            result.status = std::stoi(match[1]);
            result.steps = std::stoi(match[2]);
        } else {
            ADD_FAILURE() << "the driver said: " << result.said;
        }
        return result;
    }
    // What the run reported, a line each, or its error.
    std::vector<std::string> uninstall() {
        const platform::ScriptOutcome outcome = installer->uninstallPkg();
        EXPECT_TRUE(outcome.succeeded())
            << (outcome.error ? outcome.error->message : "") << failureReport();
        return lines(outcome.result.value_or(""));
    }
    // `bexomer-installer --uninstall` as an administrator runs it, in English: its exit status,
    // and what it said on standard error.
    int uninstallCommand(std::string& said) {
        env.copyResource("en.lproj");
        const unattended::PrintingSetupState machine(
            {env.installedPreferencesPath().string(), systemCopy().string()});
        std::ostringstream out;
        std::ostringstream err;
        unattended::RunContext context;
        context.programName = "bexomer-installer";
        context.environment = env.environment();
        context.strings = platform::StringTable::load(env.environment().bundle, {"en"});
        context.scripts = host.get();
        context.machine = &machine;
        context.out = &out;
        context.err = &err;
        const int status = unattended::runUninstall(context);
        said = err.str();
        return status;
    }
    std::string text(const char* key) const {
        return platform::StringTable::load(env.environment().bundle, {"en"})
            .localizedString(key, "");
    }
    // Everything an install leaves, as it was.
    void expectEverythingOfOursThere(const std::string& userCopy, const std::string& system) {
        EXPECT_EQ(lintoraQueues(), std::vector<std::string>{"Office_PDF"});
        EXPECT_TRUE(fs::exists(backend()));
        EXPECT_TRUE(fs::exists(stateDir() / "last-queue"));
        EXPECT_TRUE(fs::exists(stateDir() / "print-user-id"));
        EXPECT_TRUE(fs::is_directory(spoolDir()));
        EXPECT_EQ(test::readFile(env.installedPreferencesPath()), userCopy);
        EXPECT_EQ(test::readFile(systemCopy()), system);
    }
    void expectNothingOfOursLeft() {
        EXPECT_TRUE(lintoraQueues().empty());
        EXPECT_FALSE(fs::exists(fs::symlink_status(backend())));
        EXPECT_FALSE(fs::exists(fs::symlink_status(stateDir())));
        EXPECT_FALSE(fs::exists(fs::symlink_status(spoolDir())));
        EXPECT_FALSE(fs::exists(fs::symlink_status(systemCopy())));
        EXPECT_FALSE(fs::exists(rootDir() / "Library"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(env.installedPreferencesPath())));
    }
};

TEST_F(CupsUninstallTest, TakesOffEverythingOfOursAndNothingElse) {
    addPrinterQueue("Real_Printer", "socket://127.0.0.1:9");
    ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", "Real_Printer"}).exitStatus,
              0);
    ASSERT_TRUE(installPrinter("Office PDF")) << failureReport();
    ASSERT_TRUE(installPrinter("Second")) << failureReport();
    ASSERT_EQ(defaultQueue(), "Second");

    EXPECT_THAT(uninstall(),
                ::testing::ElementsAre("removed-queue Office_PDF", "removed-queue Second",
                                       "restored-default Real_Printer", "removed-backend",
                                       "removed-spool", "removed-state",
                                       "removed-system-preferences", "removed-user-preferences"));
    expectNothingOfOursLeft();
    EXPECT_EQ(device("Real_Printer"), "socket://127.0.0.1:9");
    EXPECT_EQ(description("Real_Printer"), "Real printer");
    EXPECT_EQ(defaultQueue(), "Real_Printer");

    // Nothing left to do the second time.
    EXPECT_TRUE(uninstall().empty());
    EXPECT_EQ(device("Real_Printer"), "socket://127.0.0.1:9");
}

TEST_F(CupsUninstallTest, NoDefaultIsLeftPointingNowhere) {
    struct Case {
        const char* name;
        std::string defaultBefore;    // before the first install; empty: none
        std::string defaultAtTheEnd;  // made the default after the install; empty: ours
        bool earlierRemoved;          // the earlier default's printer went away meanwhile
        std::string expected;         // the default after the uninstall; empty: none
    } cases[] = {
        {"no default before", "", "", false, ""},
        {"the earlier default comes back", "Laser", "", false, "Laser"},
        {"the earlier default is gone", "Laser", "", true, ""},
        {"another printer was made the default since", "Laser", "Inkjet", false, "Inkjet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeAllQueues();
        addPrinterQueue("Laser", "socket://127.0.0.1:9");
        addPrinterQueue("Inkjet", "socket://127.0.0.1:19");
        if (!c.defaultBefore.empty()) {
            ASSERT_EQ(
                test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", c.defaultBefore}).exitStatus,
                0);
        }
        ASSERT_TRUE(installPrinter("Office PDF")) << failureReport();
        ASSERT_EQ(defaultQueue(), "Office_PDF");
        if (!c.defaultAtTheEnd.empty()) {
            ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", c.defaultAtTheEnd})
                          .exitStatus,
                      0);
        }
        if (c.earlierRemoved) {
            ASSERT_EQ(
                test::runInTestEnvironment({"/usr/sbin/lpadmin", "-x", c.defaultBefore}).exitStatus,
                0);
        }
        uninstall();
        EXPECT_TRUE(lintoraQueues().empty());
        EXPECT_EQ(defaultQueue(), c.expected) << output({"/usr/bin/lpstat", "-d"});
    }
}

TEST_F(CupsUninstallTest, JobsNotSentOnAreNeverDeleted) {
    ASSERT_TRUE(installPrinter("Office PDF")) << failureReport();

    // A job still waiting in a stopped queue: the queue stays, with the backend and the job.
    ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/cupsdisable", "Office_PDF"}).exitStatus, 0);
    const fs::path document = env.root() / "waiting.pdf";
    test::writeFile(document, onePagePdf());
    ASSERT_EQ(test::runInTestEnvironment({"/usr/bin/lp", "-d", "Office_PDF", document}).exitStatus,
              0);
    const std::string userCopy = test::readFile(env.installedPreferencesPath());
    const std::string system = test::readFile(systemCopy());
    const platform::ScriptOutcome busy = installer->uninstallPkg();
    ASSERT_TRUE(busy.error.has_value());
    EXPECT_EQ(busy.error->number, scripts::kUninstallJobsWaitStatus);
    EXPECT_THAT(busy.error->message, ::testing::HasSubstr("'Office_PDF' still holds 1 job"));
    expectEverythingOfOursThere(userCopy, system);
    EXPECT_EQ(lines(output({"/usr/bin/lpstat", "-o", "Office_PDF"})).size(), 1u);
    // The command says so, and fails with the install scripts' status.
    std::string said;
    EXPECT_EQ(uninstallCommand(said), unattended::kInstallFailed);
    EXPECT_NE(said.find(text(app::text::CliJobsWait)), std::string::npos) << said;
    expectEverythingOfOursThere(userCopy, system);

    // Printed, the job waits in the spool for the driver: the spool is kept and reported, the
    // rest goes.
    ASSERT_EQ(test::runInTestEnvironment({"/usr/bin/cancel", "-a", "Office_PDF"}).exitStatus, 0);
    ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/cupsenable", "Office_PDF"}).exitStatus, 0);
    auto kept = printAndWait("Office_PDF");
    ASSERT_TRUE(kept.has_value());
    const std::vector<std::string> report = uninstall();
    EXPECT_THAT(report, ::testing::Contains("kept-jobs 1 " + spoolDir().string()));
    EXPECT_THAT(report, ::testing::Not(::testing::Contains("removed-spool")));
    EXPECT_TRUE(fs::exists(*kept));
    EXPECT_TRUE(lintoraQueues().empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(backend())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(stateDir())));

    // Again: the jobs are still there, and still said; nothing else is.
    EXPECT_THAT(uninstall(), ::testing::ElementsAre("kept-jobs 1 " + spoolDir().string()));
}

// Without CUPS there is no telling whether a queue of ours still prints through the backend.
TEST_F(CupsUninstallTest, WithCupsStoppedNothingIsRemoved) {
    ASSERT_TRUE(installPrinter("Office PDF")) << failureReport();
    const std::string userCopy = test::readFile(env.installedPreferencesPath());
    const std::string system = test::readFile(systemCopy());

    cups->stop();
    const platform::ScriptOutcome outcome = installer->uninstallPkg();
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->number, scripts::kUninstallNoCupsStatus);
    std::string said;
    EXPECT_EQ(uninstallCommand(said), unattended::kInstallFailed);
    EXPECT_NE(said.find(text(app::text::CliCupsNotAnswering)), std::string::npos) << said;

    auto failure = cups->start();
    ASSERT_FALSE(failure.has_value()) << *failure;
    expectEverythingOfOursThere(userCopy, system);
    EXPECT_EQ(device("Office_PDF"), "lintora:/");

    // With CUPS back, it all goes.
    uninstall();
    expectNothingOfOursLeft();
}

// A terminal that goes away (a dropped SSH session) sends the uninstall a hang-up and takes the
// reader of its output with it; a run killed outright is run again. Either way, at whatever step,
// the machine ends where one whole run leaves it, the earlier default printer back included.
TEST_F(CupsUninstallTest, AHangUpOrAKillAtAnyStepEndsWhereOneWholeRunEnds) {
    setUpThreeQueues();
    const StepRun whole = uninstallWithAStep("0", ":");
    ASSERT_EQ(whole.status, 0) << whole.said;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string expected = machine();
    EXPECT_EQ(defaultQueue(), "Laser");
    EXPECT_TRUE(lintoraQueues().empty());
    ASSERT_GT(whole.steps, 8) << whole.said;

    struct Case {
        const char* name;
        const char* action;
        bool outputGone;
        bool runAgain;
    } cases[] = {
        {"a hang-up, its output's reader gone", "kill -s HUP 0", true, false},
        {"killed outright, then run again", "kill -s KILL 0", false, true},
    };
    for (const auto& c : cases) {
        for (int at = 1; at <= whole.steps; ++at) {
            SCOPED_TRACE(fmt::format("{}, at step {}", c.name, at));
            setUpThreeQueues();
            StepRun run = uninstallWithAStep(std::to_string(at), c.action, c.outputGone);
            if (c.runAgain) {
                EXPECT_EQ(run.status, 128 + SIGKILL) << run.said;
                run = uninstallWithAStep("0", ":");
            }
            EXPECT_EQ(run.status, 0) << run.said;
            EXPECT_EQ(machineOnceSettled(expected), expected) << run.said;
        }
    }
}

// Between the count of the jobs and the removal of the queues no job can arrive, to be cancelled
// with its queue: a job sent then is refused. When the uninstall refuses, each queue accepts jobs
// again as it did before.
TEST_F(CupsUninstallTest, AJobSentWhileItRunsIsRefusedNotLost) {
    const fs::path page = env.root() / "page.pdf";
    test::writeFile(page, onePagePdf());
    const fs::path lpStatus = env.root() / "lp-status";
    const std::string sendAJob =
        fmt::format("command lp -d Office_PDF {} >/dev/null 2>&1; echo $? >{}", page.string(),
                    lpStatus.string());
    struct Case {
        const char* name;
        bool aJobWaits;  // in Second, stopped: the uninstall refuses
        int status;
    } cases[] = {{"the uninstall goes on", false, 0}, {"the uninstall refuses", true, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setUpThreeQueues();
        // Third does not accept jobs before the run, and does not after it.
        ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/cupsreject", "Third"}).exitStatus, 0);
        if (c.aJobWaits) {
            ASSERT_EQ(test::runInTestEnvironment({"/usr/sbin/cupsdisable", "Second"}).exitStatus,
                      0);
            ASSERT_EQ(test::runInTestEnvironment({"/usr/bin/lp", "-d", "Second", page}).exitStatus,
                      0);
        }
        fs::remove(lpStatus);
        // Sent when the run has counted the jobs: before its first lpadmin, or (refusing) its
        // first cupsaccept.
        const StepRun run = uninstallWithAStep(c.aJobWaits ? "cupsaccept" : "lpadmin", sendAJob);
        EXPECT_EQ(run.status, c.status) << run.said;
        ASSERT_TRUE(fs::exists(lpStatus)) << run.said;
        EXPECT_NE(test::readFile(lpStatus), "0\n") << "the job was taken";
        if (c.aJobWaits) {
            EXPECT_THAT(
                lines(output({"/usr/bin/lpstat", "-a"})),
                ::testing::IsSupersetOf({::testing::StartsWith("Office_PDF accepting requests"),
                                         ::testing::StartsWith("Second accepting requests"),
                                         ::testing::StartsWith("Third not accepting requests")}));
            EXPECT_EQ(lines(output({"/usr/bin/lpstat", "-o"})).size(), 1u);
            EXPECT_EQ(lintoraQueues().size(), 3u);
        } else {
            EXPECT_TRUE(lintoraQueues().empty());
        }
    }
}

TEST_F(CupsUninstallTest, AUsersCopyThatIsNotAFileOfTheirsIsLeftAlone) {
    ASSERT_TRUE(installPrinter("Office PDF")) << failureReport();
    const fs::path userCopy = env.installedPreferencesPath();
    const fs::path elsewhere = env.root() / "elsewhere.plist";
    test::writeFile(elsewhere, "someone else's");
    fs::remove(userCopy);
    fs::create_symlink(elsewhere, userCopy);

    EXPECT_THAT(uninstall(), ::testing::Not(::testing::Contains("removed-user-preferences")));
    EXPECT_TRUE(fs::is_symlink(userCopy));
    EXPECT_EQ(test::readFile(elsewhere), "someone else's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(systemCopy())));
}

}  // namespace
}  // namespace bx::install
