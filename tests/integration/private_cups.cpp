/*
 * Runs a CUPS scheduler of the test's own in one folder, beside the system's. start() lays out the
 * folders, links the system's filters and other helpers, writes both configuration files, launches
 * a copy of cupsd and waits until it answers. The process ID ties the methods together: above zero
 * it means a child that stop() must end and reap, and -1 means there is none. The caller puts its
 * backends into serverBin() and points CUPS_SERVER at socket() before start(), as the wait depends
 * on that variable.
 */
#include "private_cups.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "platform/child_process.h"
#include "support/processes.h"
#include "support/test_environment.h"

extern char** environ;

namespace bx::test {

namespace fs = std::filesystem;

namespace {
constexpr const char* kSystemServerBin = "/usr/lib/cups";
constexpr const char* kCupsd = "/usr/sbin/cupsd";
}  // namespace

PrivateCups::PrivateCups(fs::path folder,
                         std::vector<std::pair<std::string, std::string>> backendEnvironment)
    : folder_(std::move(folder)), backendEnvironment_(std::move(backendEnvironment)) {}

PrivateCups::~PrivateCups() {
    stop();
}

// Returns nothing on success and a text on failure. When the wait runs out the child is left
// running, and stop() or the destructor ends it.
std::optional<std::string> PrivateCups::start() {
    const fs::perms open = fs::perms(0755);
    // The empty name is the folder itself. The modes are set outright because the umask could
    // otherwise shut out lp, which the scheduler's helpers run as.
    for (const char* sub : {"", "etc", "serverbin", "serverbin/backend", "spool", "spool/tmp",
                            "cache", "state", "log"}) {
        fs::create_directories(folder_ / sub);
        fs::permissions(folder_ / sub, open);
    }
    // Everything of the system's ServerBin but the backends: those are the test's.
    for (const auto& entry : fs::directory_iterator(kSystemServerBin)) {
        // On a second start the links are already there and are passed over.
        const fs::path link = serverBin() / entry.path().filename();
        if (entry.path().filename() == "backend" || fs::is_symlink(link)) continue;
        fs::create_symlink(entry.path(), link);
    }

    std::string setEnv;
    for (const auto& [name, value] : backendEnvironment_) {
        // cupsd gives its backends a cleaned environment, so the variables must be named in its
        // configuration. Each pair becomes one line, such as "SetEnv LINTORA_STATE_DIR" and the
        // path.
        setEnv += fmt::format("SetEnv {} {}\n", name, value);
    }
    writeFile(serverRoot() / "cups-files.conf",
              fmt::format("ServerRoot {root}/etc\n"
                          "ServerBin {root}/serverbin\n"
                          "DataDir /usr/share/cups\n"
                          "RequestRoot {root}/spool\n"
                          "TempDir {root}/spool/tmp\n"
                          "CacheDir {root}/cache\n"
                          "StateDir {root}/state\n"
                          "ErrorLog {root}/log/error_log\n"
                          "AccessLog {root}/log/access_log\n"
                          "PageLog {root}/log/page_log\n"
                          "Printcap {root}/printcap\n"
                          "User lp\n"
                          "Group lp\n"
                          "SystemGroup root\n"
                          "FileDevice No\n"
                          "CreateSelfSignedCerts no\n"
                          "{setEnv}",
                          fmt::arg("root", folder_.string()), fmt::arg("setEnv", setEnv)));
    // Reached only through its socket in the test's folder: no authentication needed. The
    // error policy is CUPS's own default, said here so that no build's default changes it:
    // under it, a backend's plain failure stops the queue. Its files (printers.conf) are
    // written at once, for tests to read.
    writeFile(serverRoot() / "cupsd.conf",
              fmt::format("LogLevel debug\n"
                          "ErrorPolicy stop-printer\n"
                          "DirtyCleanInterval 0\n"
                          "Listen {}\n"
                          "Browsing No\n"
                          "BrowseLocalProtocols none\n"
                          "WebInterface No\n"
                          "DefaultAuthType None\n"
                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                          "</Policy>\n",
                          socket().string()));

    // A copy of the scheduler: a security profile that confines /usr/sbin/cupsd to the system's
    // own folders does not apply to it.
    const fs::path cupsd = folder_ / "cupsd";
    fs::copy_file(kCupsd, cupsd, fs::copy_options::overwrite_existing);
    fs::permissions(cupsd, open);

    const std::string out = (folder_ / "log" / "cupsd.out").string();
    const std::string filesConf = (serverRoot() / "cups-files.conf").string();
    const std::string conf = (serverRoot() / "cupsd.conf").string();
    // With -f cupsd stays in the foreground, so pid_ is the scheduler itself. Otherwise it would
    // fork and the spawned process would end at once.
    std::vector<std::string> argv = {cupsd.string(), "-f", "-c", conf, "-s", filesConf};
    std::vector<char*> args;
    // These pointers lead into the strings of argv, which must stay unchanged until posix_spawn
    // returns.
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        return fmt::format("cannot start cupsd: {}", std::strerror(error));
    }

    // Generous: a slow machine is no fault. Speed is not what is tested here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The child has been reaped here, so its number may be given to another process; pid_ is
        // reset so that stop() sends that one no signal.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return fmt::format("cupsd ended at once: {}\n{}", readFile(out), logTail());
        }
        auto answer = test::runInTestEnvironment({"/usr/bin/lpstat", "-r"});
        // The answer "scheduler is not running" does not contain this text, so a plain search
        // tells the two apart.
        if (answer.standardOutput.find("scheduler is running") != std::string::npos) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "cupsd does not answer: " + logTail();
}

void PrivateCups::stop() {
    // Besides a repeated stop, this guards kill(), for which 0 and -1 mean whole groups of
    // processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    // waitpid gives 0 while the child runs. After 30 seconds it is killed, and the blocking
    // waitpid reaps it.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
}

void PrivateCups::forgetJobs() {
    fs::remove(folder_ / "cache" / "job.cache");
    for (const auto& entry : fs::directory_iterator(folder_ / "spool")) {
        const std::string name = entry.path().filename().string();
        // CUPS names a job's control file c00001 and its data file d00001-001. The tmp folder is
        // not a regular file and stays. A running scheduler holds its jobs in memory, so this
        // counts from the next start.
        if (entry.is_regular_file() && (name[0] == 'c' || name[0] == 'd')) fs::remove(entry.path());
    }
}

std::string PrivateCups::logTail() const {
    std::string log = readFile(folder_ / "log" / "error_log");
    constexpr std::size_t kTail = 6000;
    // Keeps the end, where the latest messages are: of 10000 bytes, those from 4000 on.
    return log.size() > kTail ? log.substr(log.size() - kTail) : log;
}

}  // namespace bx::test
