// The spool's floor under jobs that arrive together: two queues of ours on a CUPS scheduler of
// the test's own, the backend's spool folder alone on a small disk of the test's (a tmpfs), and
// large jobs from several users sent to both queues at once.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/child_process.h"
#include "private_cups.h"
#include "script_test_helpers.h"
#include "support/test_environment.h"
#include "support/test_pdf.h"

namespace bx::install {
namespace {

namespace fs = std::filesystem;
using platform::runChildProcess;

constexpr std::int64_t kMiB = 1 << 20;
constexpr std::int64_t kDiskMiB = 200;
constexpr std::int64_t kFloorMiB = 40;
constexpr std::size_t kJobBytes = 50 << 20;
constexpr int kJobsPerQueue = 4;

std::int64_t freeBytes(const fs::path& folder) {
    struct statvfs disk {};
    if (statvfs(folder.c_str(), &disk) != 0) return -1;
    return static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
}

std::string output(const std::vector<std::string>& argv) {
    auto run = runChildProcess(argv);
    return run.standardOutput + run.standardError;
}

class SpoolFloorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "a disk of the test's own and CUPS's backends need root";
        ASSERT_TRUE(fs::exists("/usr/sbin/cupsd")) << "CUPS is not installed";
        fs::permissions(env.root(), fs::perms(0755));
        fs::create_directories(disk);
        const std::string options = "size=" + std::to_string(kDiskMiB) + "m,mode=0755";
        ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()), 0)
            << "cannot mount a tmpfs: " << std::strerror(errno);
        mounted = true;
        // The spool folder as the install leaves it: CUPS's user's alone.
        fs::create_directories(spool());
        ASSERT_EQ(runChildProcess({"/bin/chown", "lp:lp", spool().string()}).exitStatus, 0);
        fs::permissions(spool(), fs::perms(0700));
        fs::create_directories(state());
        fs::permissions(state(), fs::perms(0755));
        test::writeFile(state() / "spool-limits",
                        "SpoolMaxJobMB=64\nSpoolMinFreeMB=" + std::to_string(kFloorMiB) + "\n");

        cups = std::make_unique<test::PrivateCups>(
            env.root() / "cups",
            std::vector<std::pair<std::string, std::string>>{
                {"LINTORA_SPOOL_DIR", spool().string()}, {"LINTORA_STATE_DIR", state().string()}});
        fs::create_directories(cups->serverBin() / "backend");
        fs::copy_file(BEXOMER_BACKEND_PATH, cups->serverBin() / "backend/lintora");
        fs::permissions(cups->serverBin() / "backend/lintora", fs::perms(0755));
        variable = std::make_unique<test::ScopedEnvironmentVariable>("CUPS_SERVER",
                                                                     cups->socket().string());
        auto failure = cups->start();
        ASSERT_FALSE(failure.has_value()) << *failure;
        const std::string ppd = (fs::path(BEXOMER_RESOURCES_DIR) / "lintora.ppd").string();
        for (const char* queue : kQueues) {
            auto run = runChildProcess({"/usr/sbin/lpadmin", "-p", queue, "-E", "-v", "lintora:/",
                                        "-P", ppd, "-o", "printer-error-policy=abort-job"});
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        }
    }
    void TearDown() override {
        if (cups) cups->stop();
        if (mounted) umount(disk.c_str());
    }

    fs::path spool() const { return disk / "lintora"; }
    fs::path state() const { return env.root() / "state"; }

    // The jobs CUPS has not finished yet.
    bool allDone() const {
        return output({"/usr/bin/lpstat", "-o"}).find("Office_") == std::string::npos;
    }
    bool enabled(const std::string& queue) const {
        const std::string said = output({"/usr/bin/lpstat", "-p", queue});
        return said.find("enabled") != std::string::npos &&
               said.find("disabled") == std::string::npos;
    }
    // What `lpstat -l` says of every job, finished ones included, by "<queue>-<id>".
    std::map<std::string, std::string> jobReports() const {
        std::map<std::string, std::string> reports;
        std::istringstream in(output({"/usr/bin/lpstat", "-W", "all", "-l", "-o"}));
        std::string current;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Office_", 0) == 0) {
                current = line.substr(0, line.find(' '));
                reports[current] = line + "\n";
            } else if (!current.empty()) {
                reports[current] += line + "\n";
            }
        }
        return reports;
    }

    static constexpr const char* kQueues[] = {"Office_A", "Office_B"};
    test::TestEnvironment env;
    const fs::path disk = env.root() / "disk";
    bool mounted = false;
    std::unique_ptr<test::PrivateCups> cups;
    std::unique_ptr<test::ScopedEnvironmentVariable> variable;
};

TEST_F(SpoolFloorTest, JobsArrivingTogetherNeverTakeTheDiskBelowTheFloor) {
    const fs::path document = env.root() / "large.pdf";
    test::writeFile(document, test::largePdf(kJobBytes));
    fs::permissions(document, fs::perms(0644));
    const std::int64_t floor = kFloorMiB * kMiB;
    const std::int64_t room = freeBytes(spool()) - floor;
    // Some of the jobs fit above the floor, not all: both outcomes are seen.
    const auto fitting = static_cast<int>(room / static_cast<std::int64_t>(kJobBytes + kMiB));
    ASSERT_GT(fitting, 0);
    ASSERT_LT(fitting, 2 * kJobsPerQueue);

    // The free space, watched while the jobs are written.
    std::atomic<bool> watching{true};
    std::atomic<std::int64_t> lowest{freeBytes(spool())};
    std::thread watcher([&] {
        while (watching) {
            lowest = std::min<std::int64_t>(lowest, freeBytes(spool()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Every job submitted before the first is written: each user's jobs to both queues.
    for (const char* queue : kQueues) {
        ASSERT_EQ(runChildProcess({"/usr/sbin/cupsdisable", queue}).exitStatus, 0);
    }
    const char* users[] = {"alice", "bob", "carol", "dave"};
    std::map<std::string, std::string> sentBy;  // "<queue>-<id>": user
    for (int i = 0; i < kJobsPerQueue; ++i) {
        for (const char* queue : kQueues) {
            auto lp = runChildProcess(
                {"/usr/bin/lp", "-U", users[i], "-d", queue, "-t", "large job", document.string()});
            ASSERT_EQ(lp.exitStatus, 0) << lp.standardError;
            const std::string said = lp.standardOutput;  // "request id is Office_A-3 (1 file(s))"
            const auto at = said.find("Office_");
            sentBy[said.substr(at, said.find(' ', at) - at)] = users[i];
        }
    }
    for (const char* queue : kQueues) {
        ASSERT_EQ(runChildProcess({"/usr/sbin/cupsenable", queue}).exitStatus, 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!allDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    watching = false;
    watcher.join();
    ASSERT_TRUE(allDone()) << output({"/usr/bin/lpstat", "-l", "-o"}) << cups->logTail();

    EXPECT_GE(lowest.load(), floor)
        << "the free space went " << (floor - lowest) / 1024 << " KiB below the floor";
    EXPECT_GE(freeBytes(spool()), floor);
    for (const char* queue : kQueues) EXPECT_TRUE(enabled(queue)) << queue;

    // Each job kept whole, with its information, or cancelled with its reason; nothing else left.
    const auto reports = jobReports();
    int kept = 0;
    int cancelled = 0;
    for (const auto& [name, user] : sentBy) {
        SCOPED_TRACE(name);
        const std::string queue = name.substr(0, name.find('-'));
        const std::string id = name.substr(name.find('-') + 1);
        const fs::path pdf = spool() / ("job-" + id + ".pdf");
        const fs::path info = spool() / ("job-" + id + ".info");
        const std::string report = reports.count(name) ? reports.at(name) : "";
        if (fs::exists(pdf)) {
            ++kept;
            const std::string document = test::readFile(pdf);
            EXPECT_GE(document.size(), kJobBytes);
            EXPECT_NE(document.find("%%EOF", document.size() - 64), std::string::npos);
            const std::string said = test::readFile(info);
            EXPECT_NE(said.find("job=" + id + "\nprinter=" + queue + "\nuser=" + user + "\n"),
                      std::string::npos)
                << said;
        } else {
            ++cancelled;
            EXPECT_FALSE(fs::exists(info));
            EXPECT_NE(report.find("free on the disk of the spool folder"), std::string::npos)
                << report;
        }
    }
    EXPECT_EQ(kept, fitting);
    EXPECT_EQ(cancelled, 2 * kJobsPerQueue - fitting);
    for (const auto& entry : fs::directory_iterator(spool())) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(file.rfind("job-", 0), 0u) << file;
    }
}

}  // namespace
}  // namespace bx::install
