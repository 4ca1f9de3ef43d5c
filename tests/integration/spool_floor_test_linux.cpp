// The spool's floor under jobs that arrive together, the backend's spool folder alone on a small
// disk of the test's (a tmpfs): large jobs from several users sent to two queues of ours on a CUPS
// scheduler of the test's own, and backends started at once, each mid-write while the others are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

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

// The small disk, the spool folder on it as the install leaves it (CUPS's user's alone) and the
// limits file with the floor.
class SpoolDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a disk of the test's own needs root";
        fs::permissions(env.root(), fs::perms(0755));
        fs::create_directories(disk);
        const std::string options = "size=" + std::to_string(kDiskMiB) + "m,mode=0755";
        ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()), 0)
            << "cannot mount a tmpfs: " << std::strerror(errno);
        mounted = true;
        fs::create_directories(spool());
        ASSERT_EQ(runChildProcess({"/bin/chown", "lp:lp", spool().string()}).exitStatus, 0);
        fs::permissions(spool(), fs::perms(0700));
        fs::create_directories(state());
        fs::permissions(state(), fs::perms(0755));
        test::writeFile(state() / "spool-limits",
                        "SpoolMaxJobMB=64\nSpoolMinFreeMB=" + std::to_string(kFloorMiB) + "\n");
    }
    void TearDown() override {
        if (mounted) umount(disk.c_str());
    }

    fs::path spool() const { return disk / "lintora"; }
    fs::path state() const { return env.root() / "state"; }

    // How many jobs of kJobBytes fit above the floor on the empty disk.
    int jobsThatFit() const {
        const std::int64_t room = freeBytes(spool()) - kFloorMiB * kMiB;
        return static_cast<int>(room / static_cast<std::int64_t>(kJobBytes + kMiB));
    }

    test::TestEnvironment env;
    const fs::path disk = env.root() / "disk";
    bool mounted = false;
};

// The lowest free space on the spool's disk while it runs.
class FreeSpaceWatcher {
  public:
    explicit FreeSpaceWatcher(fs::path folder)
        : folder_(std::move(folder)), lowest_(freeBytes(folder_)), thread_([this] {
              while (watching_) {
                  lowest_ = std::min<std::int64_t>(lowest_, freeBytes(folder_));
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~FreeSpaceWatcher() { stop(); }
    std::int64_t stop() {
        watching_ = false;
        if (thread_.joinable()) thread_.join();
        return lowest_;
    }

  private:
    fs::path folder_;
    std::atomic<bool> watching_{true};
    std::atomic<std::int64_t> lowest_;
    std::thread thread_;
};

class SpoolFloorTest : public SpoolDiskTest {
  protected:
    void SetUp() override {
        SpoolDiskTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(fs::exists("/usr/sbin/cupsd")) << "CUPS is not installed";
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
            auto run = client({"/usr/sbin/lpadmin", "-p", queue, "-E", "-v", "lintora:/", "-P", ppd,
                               "-o", "printer-error-policy=abort-job"});
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        }
    }
    void TearDown() override {
        if (cups) cups->stop();
        SpoolDiskTest::TearDown();
    }

    // A CUPS client of the test's scheduler. The door gives a child of root a fixed environment,
    // so the scheduler is named in it.
    platform::ChildProcessResult client(const std::vector<std::string>& argv) const {
        auto environment = platform::fixedPrivilegedEnvironment();
        environment.push_back("CUPS_SERVER=" + cups->socket().string());
        return runChildProcess(argv, environment);
    }
    std::string clientOutput(const std::vector<std::string>& argv) const {
        auto run = client(argv);
        return run.standardOutput + run.standardError;
    }

    // The jobs CUPS has not finished yet.
    bool allDone() const {
        return clientOutput({"/usr/bin/lpstat", "-o"}).find("Office_") == std::string::npos;
    }
    bool enabled(const std::string& queue) const {
        const std::string said = clientOutput({"/usr/bin/lpstat", "-p", queue});
        return said.find("enabled") != std::string::npos &&
               said.find("disabled") == std::string::npos;
    }
    // What `lpstat -l` says of every job, finished ones included, by "<queue>-<id>".
    std::map<std::string, std::string> jobReports() const {
        std::map<std::string, std::string> reports;
        std::istringstream in(clientOutput({"/usr/bin/lpstat", "-W", "all", "-l", "-o"}));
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
    std::unique_ptr<test::PrivateCups> cups;
    std::unique_ptr<test::ScopedEnvironmentVariable> variable;
};

TEST_F(SpoolFloorTest, JobsArrivingTogetherNeverTakeTheDiskBelowTheFloor) {
    const fs::path document = env.root() / "large.pdf";
    test::writeFile(document, test::largePdf(kJobBytes));
    fs::permissions(document, fs::perms(0644));
    const std::int64_t floor = kFloorMiB * kMiB;
    // Some of the jobs fit above the floor, not all: both outcomes are seen.
    const int fitting = jobsThatFit();
    ASSERT_GT(fitting, 0);
    ASSERT_LT(fitting, 2 * kJobsPerQueue);

    // The free space, watched while the jobs are written.
    FreeSpaceWatcher watcher(spool());
    // Every job submitted before the first is written: each user's jobs to both queues.
    for (const char* queue : kQueues) {
        ASSERT_EQ(client({"/usr/sbin/cupsdisable", queue}).exitStatus, 0);
    }
    const char* users[] = {"alice", "bob", "carol", "dave"};
    std::map<std::string, std::string> sentBy;  // "<queue>-<id>": user
    for (int i = 0; i < kJobsPerQueue; ++i) {
        for (const char* queue : kQueues) {
            auto lp = client(
                {"/usr/bin/lp", "-U", users[i], "-d", queue, "-t", "large job", document.string()});
            ASSERT_EQ(lp.exitStatus, 0) << lp.standardError;
            const std::string said = lp.standardOutput;  // "request id is Office_A-3 (1 file(s))"
            const auto at = said.find("Office_");
            sentBy[said.substr(at, said.find(' ', at) - at)] = users[i];
        }
    }
    for (const char* queue : kQueues) {
        ASSERT_EQ(client({"/usr/sbin/cupsenable", queue}).exitStatus, 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!allDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::int64_t lowest = watcher.stop();
    ASSERT_TRUE(allDone()) << clientOutput({"/usr/bin/lpstat", "-l", "-o"}) << cups->logTail();

    EXPECT_GE(lowest, floor) << "the free space went " << (floor - lowest) / 1024
                             << " KiB below the floor";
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

// The same floor without CUPS in between, whose scheduler may happen to start the backends one
// after another: backends started at once as CUPS starts them, each reading its document from a
// pipe (a FIFO named as its file) that the test fills slowly, so that every one is mid-write while
// the others are. Only the lock on the spool folder keeps them from all measuring the same room.
TEST_F(SpoolDiskTest, BackendsWritingAtOnceNeverTakeTheDiskBelowTheFloor) {
    constexpr int kJobs = 4;
    constexpr std::size_t kPiece = 256 << 10;
    const std::string document = test::largePdf(kJobBytes);
    const int fitting = jobsThatFit();
    ASSERT_GT(fitting, 0);
    ASSERT_LT(fitting, kJobs);

    std::vector<std::string> environment = platform::fixedPrivilegedEnvironment();
    for (std::string entry :
         {"LINTORA_SPOOL_DIR=" + spool().string(), "LINTORA_STATE_DIR=" + state().string(),
          std::string("DEVICE_URI=lintora:/"), std::string("PRINTER=Office_A"),
          std::string("CONTENT_TYPE=application/pdf")}) {
        environment.push_back(entry);
    }
    const char* users[] = {"alice", "bob", "carol", "dave"};
    std::vector<fs::path> pipes;
    for (int i = 0; i < kJobs; ++i) {
        pipes.push_back(env.root() / ("document-" + std::to_string(i + 1)));
        ASSERT_EQ(mkfifo(pipes.back().c_str(), 0600), 0) << std::strerror(errno);
    }
    // A backend that cancels its job stops reading: the writer sees EPIPE instead of dying.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);

    FreeSpaceWatcher watcher(spool());
    std::vector<platform::ChildProcessResult> results(kJobs);
    std::vector<std::string> feedFailures(kJobs);
    std::latch connected(kJobs);  // every backend has its pipe open before any byte is sent
    std::vector<std::thread> threads;
    for (int i = 0; i < kJobs; ++i) {
        threads.emplace_back([&, i] {
            results[i] = runChildProcess({BEXOMER_BACKEND_PATH, std::to_string(i + 1), users[i],
                                          "large job", "1", "", pipes[i].string()},
                                         environment);
        });
        threads.emplace_back([&, i] {
            // Opened without waiting, so that a backend that never opens it cannot hang the test.
            int fd = -1;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while ((fd = open(pipes[i].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
                   errno == ENXIO && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            connected.count_down();
            if (fd < 0) {
                feedFailures[i] = std::string("no reader: ") + std::strerror(errno);
                return;
            }
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            connected.wait();
            for (std::size_t done = 0; done < document.size();) {
                const std::size_t size = std::min(kPiece, document.size() - done);
                const ssize_t n = write(fd, document.data() + done, size);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    if (errno != EPIPE) feedFailures[i] = std::strerror(errno);
                    break;
                }
                done += static_cast<std::size_t>(n);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            close(fd);
        });
    }
    for (auto& thread : threads) thread.join();
    const std::int64_t lowest = watcher.stop();
    sigaction(SIGPIPE, &before, nullptr);

    const std::int64_t floor = kFloorMiB * kMiB;
    EXPECT_GE(lowest, floor) << "the free space went " << (floor - lowest) / 1024
                             << " KiB below the floor";
    // Each job kept whole, with its information, or cancelled for the floor; nothing else left.
    int kept = 0;
    int cancelled = 0;
    for (int i = 0; i < kJobs; ++i) {
        const std::string id = std::to_string(i + 1);
        SCOPED_TRACE("job " + id);
        EXPECT_EQ(feedFailures[i], "");
        const auto& run = results[i];
        ASSERT_TRUE(run.exited) << run.startError << " signal " << run.signal;
        const fs::path pdf = spool() / ("job-" + id + ".pdf");
        const fs::path info = spool() / ("job-" + id + ".info");
        if (run.exitStatus == 0) {
            ++kept;
            EXPECT_TRUE(test::readFile(pdf) == document) << "job-" << id << ".pdf is not whole";
            EXPECT_NE(test::readFile(info).find("job=" + id +
                                                "\nprinter=Office_A\nuser=" + users[i] + "\n"),
                      std::string::npos);
        } else if (run.exitStatus == 5) {
            ++cancelled;
            EXPECT_NE(run.standardError.find("ERROR: Job " + id + " was cancelled: "),
                      std::string::npos)
                << run.standardError;
            EXPECT_NE(run.standardError.find("less than " + std::to_string(kFloorMiB) + " MB free"),
                      std::string::npos)
                << run.standardError;
            EXPECT_FALSE(fs::exists(pdf));
            EXPECT_FALSE(fs::exists(info));
        } else {
            ADD_FAILURE() << "exit status " << run.exitStatus << ": " << run.standardError;
        }
    }
    EXPECT_EQ(kept, fitting);
    EXPECT_EQ(cancelled, kJobs - fitting);
    for (const auto& entry : fs::directory_iterator(spool())) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(file.rfind("job-", 0), 0u) << file;
    }
}

}  // namespace
}  // namespace bx::install
