#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

// What the tests of the administrator prompt need to run the programs' code as an ordinary
// user through the real pkexec: the system's message bus and polkitd (and CUPS), a user of their
// own, a polkit rule for that user, and the machine's files put back afterwards. Everything here
// changes the machine and needs root; each piece undoes what it did when it goes away.
namespace bx::test {

// Why a piece could not be set up; nothing when it was.
using SetUpFailure = std::optional<std::string>;

// The system's message bus and polkitd, and the CUPS scheduler when asked for, each started
// only when it is not running already. Only what was started here is stopped again, and the
// files a stopped daemon leaves behind (its socket) are removed.
class SystemServices {
  public:
    SystemServices() = default;
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    SetUpFailure start(bool withCups);

  private:
    struct Daemon {
        std::string name;
        pid_t pid = -1;
        std::vector<std::filesystem::path> leftovers;  // removed once it has stopped
    };
    SetUpFailure startDaemon(const std::string& name, const std::vector<std::string>& argv,
                             std::vector<std::filesystem::path> leftovers);
    std::vector<Daemon> daemons_;
};

// An ordinary user made for the test, with a home of its own; removed with its home when the
// object goes away. A leftover of an earlier run (known by its comment) is taken over; a real
// user of that name is never touched.
class TestUser {
  public:
    explicit TestUser(std::string name = "bexomer-test") : name_(std::move(name)) {}
    ~TestUser();
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    SetUpFailure create();

    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    const std::filesystem::path& home() const { return home_; }

  private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::filesystem::path home_;
    bool created_ = false;
};

// What polkit answers the test user's pkexec. Ask needs an authentication agent, which
// nothing here has, so it ends as not authorised, as Deny does.
enum class PolkitVerdict { Allow, Deny, Ask };

// A test-only rule in /etc/polkit-1/rules.d/ that answers pkexec for the test user alone;
// removed when the object goes away.
class PolkitRule {
  public:
    explicit PolkitRule(const TestUser& user) : user_(user) {}
    ~PolkitRule();
    PolkitRule(const PolkitRule&) = delete;
    PolkitRule& operator=(const PolkitRule&) = delete;

    // Writes the rule and waits until polkitd has read it (pkexec answers by it).
    SetUpFailure set(PolkitVerdict verdict);

    static std::filesystem::path path();

  private:
    const TestUser& user_;
};

// Paths of the machine that a test changes. Each is set aside when added (renamed beside
// itself) and put back when the object goes away; what stands there then is removed, and so are
// the folders above it that were missing when it was added.
class SetAside {
  public:
    SetAside() = default;
    ~SetAside();
    SetAside(const SetAside&) = delete;
    SetAside& operator=(const SetAside&) = delete;

    SetUpFailure add(const std::filesystem::path& path);

  private:
    struct Entry {
        std::filesystem::path path;
        std::optional<std::filesystem::path> aside;
        std::optional<std::filesystem::path> createdFolder;  // the topmost one that was missing
    };
    std::vector<Entry> entries_;
};

// The print queues and the default printer of the system's CUPS, put back as they were: queues
// made since are deleted, and the default printer is restored.
class SystemPrinters {
  public:
    SystemPrinters();
    ~SystemPrinters();
    SystemPrinters(const SystemPrinters&) = delete;
    SystemPrinters& operator=(const SystemPrinters&) = delete;

    static std::vector<std::string> queues();
    // The default printer as `user` sees it (the system's, or the user's own), or as root does.
    static std::string defaultPrinter(const TestUser* user = nullptr);

  private:
    std::vector<std::string> queues_;
    std::string default_;
};

// Lets the test user open windows on this process's X display (xhost +SI:localuser:NAME), and
// takes that back.
class DisplayGrant {
  public:
    explicit DisplayGrant(const TestUser& user) : user_(user) {}
    ~DisplayGrant();
    DisplayGrant(const DisplayGrant&) = delete;
    DisplayGrant& operator=(const DisplayGrant&) = delete;

    SetUpFailure grant();

  private:
    const TestUser& user_;
    bool granted_ = false;
};

// Runs a program as the user (setpriv: the user's ids and groups), with the environment a
// login would give it (HOME, USER, LOGNAME, SHELL, PATH, LANG) plus `extra` ("NAME=value").
// A program of ours also gets this process's sanitizer options, made usable by that user: their
// suppression files are copied into `sanitizerFolder`, which the user can read, and a log path
// is left out so that reports reach standard error. Standard input is /dev/null, in a session of
// its own (no terminal), as the programs' script host starts its scripts.
platform::ChildProcessResult runAsUser(const TestUser& user, const std::vector<std::string>& argv,
                                       const std::vector<std::string>& extra = {},
                                       const std::filesystem::path& sanitizerFolder = {});

}  // namespace bx::test
