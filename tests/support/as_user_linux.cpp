/*
 * Prepares a Linux machine for tests that run programs as an ordinary user, and undoes the changes
 * in destructors. Each set-up call returns a reason on failure and nothing on success, and sets
 * its flag or record as soon as there is something to undo, so a half-finished set-up is still
 * cleaned up. Order matters: polkitd needs the message bus, and the polkit rule, the display grant
 * and runAsUser need a user that has been created. Readiness is polled by asking the service
 * itself, since a started process may not answer yet. Much of the state is read from the text that
 * command-line tools print.
 */
#include "support/as_user_linux.h"
#include "support/processes.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "support/test_environment.h"

// startDaemon passes this on, so the daemons inherit the environment of the test process.
extern char** environ;

namespace bx::test {

namespace fs = std::filesystem;
using platform::runChildProcess;

namespace {

constexpr const char* kSystemBusSocket = "/run/dbus/system_bus_socket";
// Stored in the user database with the account. TestUser::create compares it in full to tell a
// leftover of the tests from a real user, so changing it makes older leftovers be refused.
constexpr const char* kTestUserComment = "Bexomer test user";

// Connects instead of looking for the file: a socket file left by a dead daemon still exists but
// refuses the connection.
bool unixSocketAnswers(const char* path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// The question goes to the bus itself, so it is answered without polkitd, but it needs a running
// bus. That is why start() brings up the bus first.
bool polkitOnTheBus() {
    auto answer = test::runInTestEnvironment(
        {"/usr/bin/dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
         "string:org.freedesktop.PolicyKit1"});
    return answer.exited && answer.exitStatus == 0 &&
           answer.standardOutput.find("boolean true") != std::string::npos;
}

bool cupsAnswers() {
    auto answer = test::runInTestEnvironment({"/usr/bin/lpstat", "-r"});
    return answer.standardOutput.find("scheduler is running") != std::string::npos;
}

// Generous: a loaded machine is no fault. Speed is not what is tested.
bool waitFor(const std::function<bool()>& ready, std::chrono::seconds limit) {
    // The condition is tested before the clock, so something already ready returns without
    // sleeping. The limit is checked between tries and does not interrupt a try that is running.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. That success
// also reaps the child, so a second call for the same pid would return false.
bool ended(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

void stopProcess(pid_t pid) {
    ::kill(pid, SIGTERM);
    // Until the child is reaped its pid cannot be reused, so the SIGKILL after 30 seconds still
    // reaches the same process. The blocking wait that follows then collects it.
    if (waitFor([pid] { return ended(pid); }, std::chrono::seconds(30))) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The paths of `candidates` that do not exist yet: what a daemon about to start may leave.
std::vector<fs::path> missing(const std::vector<fs::path>& candidates) {
    std::vector<fs::path> result;
    for (const auto& path : candidates) {
        // symlink_status does not follow links, so a dangling link counts as present and is not
        // listed for removal.
        if (!fs::exists(fs::symlink_status(path))) result.push_back(path);
    }
    return result;
}

std::string said(const platform::ChildProcessResult& run) {
    // A signal is shown the way a shell does it: a child killed by signal 9 gives status 137.
    return fmt::format("status {}: {}{}", run.exited ? run.exitStatus : 128 + run.signal,
                       run.standardOutput, run.standardError);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// This process's sanitizer options for a child of another user: suppression files copied where
// that user can read them, and no log path, so that a report reaches the child's standard error.
std::vector<std::string> sanitizerOptionsFor(const fs::path& readableFolder) {
    std::vector<std::string> result;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        if (!value) continue;
        std::vector<std::string> kept;
        std::stringstream options(value);
        for (std::string option; std::getline(options, option, ':');) {
            // For example, "log_path=/x:detect_leaks=1:suppressions=/a/b" in LSAN_OPTIONS becomes
            // "detect_leaks=1:suppressions=FOLDER/LSAN_OPTIONS.supp", where FOLDER is the readable
            // folder.
            if (option.rfind("log_path=", 0) == 0) continue;
            if (option.rfind("suppressions=", 0) == 0) {
                const fs::path from = option.substr(std::strlen("suppressions="));
                // Named after the variable, so that the suppression files of two sanitizers do not
                // overwrite each other. Later runs with the same folder replace the copy.
                const fs::path to = readableFolder / fmt::format("{}.supp", name);
                std::error_code error;
                fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
                fs::permissions(to, fs::perms(0644), error);
                option = "suppressions=" + to.string();
            }
            kept.push_back(option);
        }
        std::string joined;
        for (const auto& option : kept) joined += (joined.empty() ? "" : ":") + option;
        result.push_back(fmt::format("{}={}", name, joined));
    }
    return result;
}

}  // namespace

// --- SystemServices

SystemServices::~SystemServices() {
    // Last started, first stopped: polkitd goes before the bus it is connected to. Leftovers are
    // removed once the process has ended, when it can no longer use or recreate them.
    for (auto daemon = daemons_.rbegin(); daemon != daemons_.rend(); ++daemon) {
        stopProcess(daemon->pid);
        for (const auto& path : daemon->leftovers) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
}

SetUpFailure SystemServices::startDaemon(const std::string& name,
                                         const std::vector<std::string>& argv,
                                         std::vector<fs::path> leftovers) {
    std::vector<char*> args;
    // posix_spawn wants mutable pointers ending in a null one. They point into the strings of
    // argv, which outlive the call.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, so descriptor 1 must already be open on
    // /dev/null when it is duplicated to 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own keeps the daemon away from the terminal's signals, such as an interrupt
    // typed during the tests.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // There is no search of PATH, so argv must begin with a full path. The error is the return
    // value, not errno.
    const int error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return fmt::format("cannot start {}: {}", name, std::strerror(error));
    // Recorded before anyone waits for it to answer, so a daemon that starts but never becomes
    // ready is still stopped by the destructor. The pid must be the daemon's own, which is why
    // start() passes options such as --nofork and -f that keep it in the foreground.
    daemons_.push_back({name, pid, std::move(leftovers)});
    return std::nullopt;
}

SetUpFailure SystemServices::start(bool withCups) {
    if (!unixSocketAnswers(kSystemBusSocket)) {
        // A folder of /run that is missing on a machine that never ran the bus.
        auto leftovers = missing({"/run/dbus", kSystemBusSocket});
        // Must come after the missing paths are listed. Otherwise the folder would look as if it
        // had been there before and would stay behind.
        fs::create_directories("/run/dbus");
        if (auto failure = startDaemon(
                "the system message bus",
                {"/usr/bin/dbus-daemon", "--system", "--nofork", "--nopidfile", "--nosyslog"},
                leftovers)) {
            return failure;
        }
        if (!waitFor([] { return unixSocketAnswers(kSystemBusSocket); },
                     std::chrono::seconds(30))) {
            return "the system message bus does not answer";
        }
    }
    if (!polkitOnTheBus()) {
        if (auto failure =
                startDaemon("polkitd", {"/usr/lib/polkit-1/polkitd", "--no-debug"}, {})) {
            return failure;
        }
        if (!waitFor(polkitOnTheBus, std::chrono::seconds(30))) {
            return "polkitd does not take its name on the system message bus";
        }
    }
    if (withCups && !cupsAnswers()) {
        // Listed before cupsd starts, for the same reason: a folder that already exists is kept,
        // and just the socket is removed if that alone was missing.
        auto leftovers = missing({"/run/cups", "/run/cups/cups.sock"});
        if (auto failure =
                startDaemon("the CUPS scheduler", {"/usr/sbin/cupsd", "-f"}, leftovers)) {
            return failure;
        }
        if (!waitFor(cupsAnswers, std::chrono::seconds(60))) return "cupsd does not answer";
    }
    return std::nullopt;
}

// --- TestUser

TestUser::~TestUser() {
    // Stays false when create() refused a foreign user of the same name, so that account is not
    // deleted here.
    if (!created_) return;
    auto removed = test::runInTestEnvironment({"/usr/sbin/userdel", "--remove", name_});
    if (!removed.exited || removed.exitStatus != 0) {
        std::cerr << "cannot remove the test user " << name_ << ": " << said(removed) << "\n";
    }
}

SetUpFailure TestUser::create() {
    if (const passwd* existing = getpwnam(name_.c_str())) {
        if (!existing->pw_gecos || std::string(existing->pw_gecos) != kTestUserComment) {
            return fmt::format("a user named {} exists and is not the tests' own", name_);
        }
        created_ = true;  // left by an earlier run that did not end: ours to remove
    } else {
        auto made = test::runInTestEnvironment({"/usr/sbin/useradd", "--create-home",
                                                "--user-group", "--shell", "/bin/sh", "--comment",
                                                kTestUserComment, name_});
        if (!made.exited || made.exitStatus != 0) {
            return fmt::format("cannot create the test user {}: {}", name_, said(made));
        }
        // Set before the lookups below, so the new account is removed even if one of them fails.
        created_ = true;
    }
    // Looked up afresh because the account may just have been made. getpwnam returns storage that
    // a later call may overwrite, so the fields are copied at once.
    const passwd* entry = getpwnam(name_.c_str());
    if (!entry) return fmt::format("the test user {} is not in the user database", name_);
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    home_ = entry->pw_dir;
    if (!fs::is_directory(home_))
        return fmt::format("the test user has no home at {}", home_.string());
    return std::nullopt;
}

// --- PolkitRule

fs::path PolkitRule::path() {
    // polkit goes through rule files in the order of their names and takes the first answer given.
    // The leading 00 puts this rule ahead of the machine's usual ones.
    return "/etc/polkit-1/rules.d/00-bexomer-test.rules";
}

PolkitRule::~PolkitRule() {
    // The error code keeps a missing file, as when set() was never called, from throwing out of
    // the destructor.
    std::error_code ignored;
    fs::remove(path(), ignored);
}

SetUpFailure PolkitRule::set(PolkitVerdict verdict) {
    const char* result = verdict == PolkitVerdict::Allow  ? "YES"
                         : verdict == PolkitVerdict::Deny ? "NO"
                                                          : "AUTH_ADMIN";
    // Doubled braces are fmt's escape for a single one. The two plain pairs take the user's name
    // and the result word.
    const std::string rule = fmt::format(
        "// Written by the Bexomer tests while they run and removed by them: what pkexec\n"
        "// answers their test user.\n"
        "polkit.addRule(function(action, subject) {{\n"
        "    if (action.id == \"org.freedesktop.policykit.exec\" && subject.user == \"{}\") {{\n"
        "        return polkit.Result.{};\n"
        "    }}\n"
        "}});\n",
        user_.name(), result);
    // polkitd watches the folder: the rule appears whole, by a rename.
    const fs::path written = path().string() + ".new";
    try {
        writeFile(written, rule);
        // Made readable before the rename, so the rule never appears under its final name with
        // narrower permissions. The temporary name does not end in .rules, so polkitd does not
        // load it.
        fs::permissions(written, fs::perms(0644));
        fs::rename(written, path());
    } catch (const std::exception& error) {
        return fmt::format("cannot write {}: {}", path().string(), error.what());
    }

    // polkitd reads the rules again a moment after they change: wait until pkexec answers as
    // the rule says. Without an agent, a rule that asks fails in its own words.
    platform::ChildProcessResult answer;
    // Keeps the last answer outside the lambda for the failure message. Deny and Ask both end with
    // 127, so the mention of an authentication agent is what tells them apart. Without it, a
    // change from one to the other would seem to have taken effect while the old rule still
    // answered.
    auto answersByTheRule = [&] {
        answer = runAsUser(user_, {"/usr/bin/pkexec", "/bin/true"});
        const bool asked = answer.standardError.find("authentication agent") != std::string::npos;
        switch (verdict) {
            case PolkitVerdict::Allow:
                return answer.exited && answer.exitStatus == 0;
            case PolkitVerdict::Deny:
                return answer.exited && answer.exitStatus == 127 && !asked;
            case PolkitVerdict::Ask:
                return answer.exited && answer.exitStatus == 127 && asked;
        }
        return false;
    };
    if (!waitFor(answersByTheRule, std::chrono::seconds(30))) {
        return fmt::format("pkexec does not answer by the rule {}: {}", result, said(answer));
    }
    return std::nullopt;
}

// --- SetAside

SetAside::~SetAside() {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        std::error_code error;
        // Whatever the test left must go first: a rename cannot replace a folder that has
        // contents.
        fs::remove_all(entry->path, error);
        if (entry->aside) {
            fs::rename(*entry->aside, entry->path, error);
            if (error) {
                std::cerr << "cannot put " << entry->path << " back from " << *entry->aside << ": "
                          << error.message() << "\n";
            }
        }
        if (entry->createdFolder) fs::remove_all(*entry->createdFolder, error);
    }
}

SetUpFailure SetAside::add(const fs::path& path) {
    Entry entry{path, std::nullopt, std::nullopt};
    // Walks up from the parent and overwrites the record at each missing folder, so the topmost
    // one remains. With /Library missing, /Library/Preferences/x records /Library/Preferences and
    // then /Library. If the path itself exists, nothing is recorded.
    for (fs::path folder = path.parent_path(); folder != folder.root_path();
         folder = folder.parent_path()) {
        if (!fs::exists(fs::symlink_status(folder))) entry.createdFolder = folder;
    }
    if (fs::exists(fs::symlink_status(path))) {
        const fs::path aside = path.string() + ".bexomer-test-aside";
        // rename would silently replace an existing file, and that file may be the machine's
        // original from a run that did not finish.
        if (fs::exists(fs::symlink_status(aside))) {
            return fmt::format("{} is still there from an earlier run: put it back by hand",
                               aside.string());
        }
        std::error_code error;
        fs::rename(path, aside, error);
        if (error) return fmt::format("cannot set {} aside: {}", path.string(), error.message());
        entry.aside = aside;
    }
    // Reached only on success. An entry for a path that could not be moved would make the
    // destructor delete the original.
    entries_.push_back(entry);
    return std::nullopt;
}

// --- SystemPrinters

SystemPrinters::SystemPrinters() : queues_(queues()), default_(defaultPrinter()) {}

SystemPrinters::~SystemPrinters() {
    // Asks for the queues again and deletes those that were not in the list taken by the
    // constructor.
    for (const auto& queue : queues()) {
        if (std::find(queues_.begin(), queues_.end(), queue) == queues_.end()) {
            test::runInTestEnvironment({"/usr/sbin/lpadmin", "-x", queue});
        }
    }
    // Checked after the deletions, since removing a queue can change the default. If there was no
    // default at the start, nothing is restored.
    if (!default_.empty() && defaultPrinter() != default_) {
        test::runInTestEnvironment({"/usr/sbin/lpadmin", "-d", default_});
    }
}

std::vector<std::string> SystemPrinters::queues() {
    std::vector<std::string> result;
    const std::string prefix = "device for ";
    for (const auto& line :
         lines(test::runInTestEnvironment({"/usr/bin/lpstat", "-v"}).standardOutput)) {
        const auto colon = line.find(": ");
        if (line.rfind(prefix, 0) == 0 && colon != std::string::npos) {
            result.push_back(line.substr(prefix.size(), colon - prefix.size()));
        }
    }
    return result;
}

std::string SystemPrinters::defaultPrinter(const TestUser* user) {
    const std::vector<std::string> lpstat = {"/usr/bin/lpstat", "-d"};
    const std::string answer = user ? runAsUser(*user, lpstat).standardOutput
                                    : test::runInTestEnvironment(lpstat).standardOutput;
    const std::string prefix = "system default destination: ";
    for (const auto& line : lines(answer)) {
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    // No matching line means there is no default. The destructor reads the empty string that way.
    return {};
}

// --- DisplayGrant

DisplayGrant::~DisplayGrant() {
    // Withdraws the permission only if grant() succeeded. The user is held by reference, so it
    // must outlive this object.
    if (granted_) test::runInTestEnvironment({"/usr/bin/xhost", "-SI:localuser:" + user_.name()});
}

SetUpFailure DisplayGrant::grant() {
    auto granted = test::runInTestEnvironment({"/usr/bin/xhost", "+SI:localuser:" + user_.name()});
    if (!granted.exited || granted.exitStatus != 0) {
        return "cannot let the test user use the display: " + said(granted);
    }
    granted_ = true;
    return std::nullopt;
}

// --- runAsUser

platform::ChildProcessResult runAsUser(const TestUser& user, const std::vector<std::string>& argv,
                                       const std::vector<std::string>& extra,
                                       const fs::path& sanitizerFolder) {
    // Needs root and a user whose create() has succeeded: before that uid() and gid() are 0, and
    // the program would run as root. The "--" keeps options in argv from being read by setpriv.
    std::vector<std::string> command = {"/usr/bin/setpriv", fmt::format("--reuid={}", user.uid()),
                                        fmt::format("--regid={}", user.gid()), "--init-groups",
                                        "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    // LANG=C.UTF-8 keeps messages untranslated, which matters to callers that search the output
    // for English words, as PolkitRule::set and defaultPrinter do.
    std::vector<std::string> environment = {"HOME=" + user.home().string(),
                                            "USER=" + user.name(),
                                            "LOGNAME=" + user.name(),
                                            "SHELL=/bin/sh",
                                            "PATH=/usr/local/bin:/usr/bin:/bin",
                                            "LANG=C.UTF-8"};
    // Without a folder, the sanitizer options are left out, as for the calls of pkexec and lpstat
    // above.
    if (!sanitizerFolder.empty()) {
        for (auto& option : sanitizerOptionsFor(sanitizerFolder)) environment.push_back(option);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return runChildProcess(command, environment);
}

}  // namespace bx::test
