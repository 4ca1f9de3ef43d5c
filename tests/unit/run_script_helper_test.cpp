#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "helper/script_check.h"

namespace bx::helper {
namespace {

namespace fs = std::filesystem;

// The user pkexec names as the caller.
constexpr uid_t kCaller = 65534;

// An install prefix with both bundles' scripts, under /run so that every folder above it belongs
// to root and only root writes it (a prefix under /tmp would be refused for /tmp itself).
class HelperPrefix : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the ownership rules can only be met as root";
        char pattern[] = "/run/bexomer-helper-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        prefix_ = pattern;
        fs::permissions(prefix_, fs::perms(0755));
        for (const char* bundle : {"bexomer-installer.app", "bexomer-settings.app"}) {
            const fs::path resources = prefix_ / bundle / "Contents" / "Resources";
            fs::create_directories(resources);
            for (const char* file :
                 {"InstallPkg.sh", "CopyPlist.sh", "UninstallPkg.sh", "setDefalutPrinter.sh",
                  "bexomer-common.sh", "lintora", "lintora.ppd"}) {
                std::ofstream(resources / file) << "exit 0\n";
                fs::permissions(resources / file, fs::perms(0755));
            }
        }
        // The file the caller's program wrote, in a folder of the caller's own.
        fs::create_directories(writtenFolder());
        fs::permissions(writtenFolder(), fs::perms(0700));
        std::ofstream(written()) << "<plist/>\n";
        ASSERT_EQ(chown(written().c_str(), kCaller, kCaller), 0);
        ASSERT_EQ(chown(writtenFolder().c_str(), kCaller, kCaller), 0);
    }
    void TearDown() override {
        if (!prefix_.empty()) fs::remove_all(prefix_);
    }

    fs::path script(const char* bundle, const char* name) const {
        return prefix_ / bundle / "Contents" / "Resources" / name;
    }
    std::variant<AllowedScript, Refusal> check(const fs::path& path) const {
        return checkScript(prefix_.string(), path.string());
    }
    fs::path resources(const char* bundle) const {
        return prefix_ / bundle / "Contents" / "Resources";
    }
    fs::path writtenFolder() const { return prefix_ / "written.a1B2c3"; }
    fs::path written() const { return writtenFolder() / "com.selbo.Bexomer.plist"; }
    std::variant<AllowedRun, Refusal> checkRunOf(const std::vector<std::string>& words) const {
        return checkRun(prefix_.string(), words, kCaller);
    }
    // The install run as the program asks for it, the resources folder written as it writes it.
    std::vector<std::string> installRun() const {
        return {"/" + script("bexomer-installer.app", "InstallPkg.sh").string(),
                "/" + resources("bexomer-installer.app").string(),
                "Office PDF",
                "lintora:/",
                "UID",
                "/home/o'neil/Library/Preferences/com.selbo.Bexomer.plist",
                "/",
                "-allowUntrusted",
                written().string()};
    }

    fs::path prefix_;
};

TEST_F(HelperPrefix, RunsOnlyThePrivilegedScriptsOfEitherBundle) {
    for (const char* bundle : {"bexomer-installer.app", "bexomer-settings.app"}) {
        for (const char* name : {"InstallPkg.sh", "CopyPlist.sh", "UninstallPkg.sh"}) {
            auto result = check(script(bundle, name));
            ASSERT_TRUE(std::holds_alternative<AllowedScript>(result))
                << bundle << "/" << name << ": " << std::get<Refusal>(result).why;
            EXPECT_EQ(std::get<AllowedScript>(result).path, script(bundle, name).string());
        }
    }
    // Written to look like ours from the outside: "..", a doubled slash.
    const fs::path roundabout =
        prefix_ / "bexomer-settings.app/Contents/../Contents//Resources" / "CopyPlist.sh";
    EXPECT_TRUE(std::holds_alternative<AllowedScript>(check(roundabout)));
}

TEST_F(HelperPrefix, RefusesEverythingElse) {
    const fs::path outside = prefix_.parent_path() / (prefix_.filename().string() + "-outside.sh");
    std::ofstream(outside) << "id\n";
    fs::create_symlink(outside, script("bexomer-installer.app", "LinkedOut.sh"));
    fs::create_directories(prefix_ / "other.app/Contents/Resources");
    std::ofstream(prefix_ / "other.app/Contents/Resources/InstallPkg.sh") << "id\n";
    // Almost ours, each beside a sourced file as ours is, so that only its name refuses it: a
    // bundle whose name ends in ours, our bundle within a folder of the prefix, a script whose
    // name begins as ours.
    const fs::path nameEndsInOurs = prefix_ / "x-bexomer-installer.app/Contents/Resources";
    const fs::path oursDeeper = prefix_ / "x/bexomer-installer.app/Contents/Resources";
    for (const fs::path& folder : {nameEndsInOurs, oursDeeper}) {
        fs::create_directories(folder);
        for (const char* file : {"InstallPkg.sh", "bexomer-common.sh"}) {
            std::ofstream(folder / file) << "id\n";
        }
    }
    std::ofstream(script("bexomer-installer.app", "InstallPkg.sh.orig")) << "id\n";

    struct Case {
        std::string what;
        fs::path path;
    };
    const Case cases[] = {
        {"the default-printer script runs as the user",
         script("bexomer-installer.app", "setDefalutPrinter.sh")},
        {"the sourced file is no script of its own",
         script("bexomer-installer.app", "bexomer-common.sh")},
        {"a script outside the prefix", outside},
        {"a link that leads out", script("bexomer-installer.app", "LinkedOut.sh")},
        {"a bundle that is not ours", prefix_ / "other.app/Contents/Resources/InstallPkg.sh"},
        {"a bundle whose name ends in ours", nameEndsInOurs / "InstallPkg.sh"},
        {"our bundle's folders deeper in the prefix", oursDeeper / "InstallPkg.sh"},
        {"a script whose name begins as ours",
         script("bexomer-installer.app", "InstallPkg.sh.orig")},
        {"a relative path", "bexomer-installer.app/Contents/Resources/InstallPkg.sh"},
        {"a missing script", script("bexomer-installer.app", "Missing.sh")},
        {"an empty path", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(std::holds_alternative<Refusal>(check(c.path))) << c.what;
    }
    for (const fs::path& almost : {nameEndsInOurs / "InstallPkg.sh", oursDeeper / "InstallPkg.sh",
                                   script("bexomer-installer.app", "InstallPkg.sh.orig")}) {
        const auto result = check(almost);
        ASSERT_TRUE(std::holds_alternative<Refusal>(result)) << almost;
        EXPECT_EQ(std::get<Refusal>(result).why,
                  almost.string() + " is not a script the helper runs");
    }
    fs::remove(outside);
}

TEST_F(HelperPrefix, RefusesWhatAnotherUserCouldChange) {
    const fs::path target = script("bexomer-installer.app", "InstallPkg.sh");
    struct Case {
        std::string what;
        fs::path changed;
        fs::perms mode;
        uid_t owner;
    };
    const Case cases[] = {
        {"a group-writable folder", target.parent_path(), fs::perms(0775), 0},
        {"a folder anyone may write", prefix_, fs::perms(0777), 0},
        {"a script anyone may write", target, fs::perms(0757), 0},
        {"a sourced file the group may write", target.parent_path() / "bexomer-common.sh",
         fs::perms(0775), 0},
        {"a folder another user owns", target.parent_path().parent_path(), fs::perms(0755), 65534},
        {"a script another user owns", target, fs::perms(0755), 65534},
    };
    for (const auto& c : cases) {
        const auto before = fs::status(c.changed).permissions();
        fs::permissions(c.changed, c.mode);
        ASSERT_EQ(lchown(c.changed.c_str(), c.owner, 0), 0);
        auto result = check(target);
        EXPECT_TRUE(std::holds_alternative<Refusal>(result)) << c.what;
        if (auto* refusal = std::get_if<Refusal>(&result)) {
            EXPECT_NE(refusal->why.find(c.changed.string()), std::string::npos) << refusal->why;
        }
        fs::permissions(c.changed, before);
        ASSERT_EQ(lchown(c.changed.c_str(), 0, 0), 0);
    }
    EXPECT_TRUE(std::holds_alternative<AllowedScript>(check(target)));
}

TEST_F(HelperPrefix, RunsTheScriptsWithExactlyTheArgumentsTheProgramGives) {
    auto install = checkRunOf(installRun());
    ASSERT_TRUE(std::holds_alternative<AllowedRun>(install)) << std::get<Refusal>(install).why;
    const auto& run = std::get<AllowedRun>(install);
    EXPECT_EQ(run.script, script("bexomer-installer.app", "InstallPkg.sh").string());
    auto expected = installRun();
    expected.erase(expected.begin());
    expected[0] = resources("bexomer-installer.app").string();  // as resolved
    EXPECT_EQ(run.arguments, expected);

    auto copy = checkRunOf({script("bexomer-settings.app", "CopyPlist.sh").string(),
                            "/home/x/Library/Preferences/com.selbo.Bexomer.plist",
                            "-allowUntrusted", written().string()});
    ASSERT_TRUE(std::holds_alternative<AllowedRun>(copy)) << std::get<Refusal>(copy).why;

    auto uninstall =
        checkRunOf({script("bexomer-installer.app", "UninstallPkg.sh").string(),
                    "/home/x/Library/Preferences/com.selbo.Bexomer.plist", "-allowUntrusted"});
    ASSERT_TRUE(std::holds_alternative<AllowedRun>(uninstall)) << std::get<Refusal>(uninstall).why;
}

// What a local user could ask root to do with the install script: each is refused before
// anything runs, as a call of the wrong shape (64) or as not allowed (77).
TEST_F(HelperPrefix, RefusesHostileArgumentSets) {
    // A folder of root's elsewhere, with a backend and a description of its own.
    const fs::path foreign = prefix_ / "foreign";
    fs::create_directories(foreign);
    for (const char* file : {"lintora", "lintora.ppd"}) std::ofstream(foreign / file) << "x\n";
    const fs::path secret = prefix_ / "secret";
    std::ofstream(secret) << "root only\n";
    fs::permissions(secret, fs::perms(0600));

    using Change = std::function<void(std::vector<std::string>&)>;
    auto argument = [](std::size_t index, std::string value) -> Change {
        return [=](std::vector<std::string>& words) { words[index] = value; };
    };
    struct Case {
        std::string what;
        Change change;
        int status;
        std::function<void()> prepare = [] {};
        std::function<void()> undo = [] {};
    };
    const fs::path backend = resources("bexomer-installer.app") / "lintora";
    const fs::path ppd = resources("bexomer-installer.app") / "lintora.ppd";
    auto linkInstead = [&](fs::path file, fs::path target) {
        return std::pair<std::function<void()>, std::function<void()>>(
            [=] {
                fs::rename(file, file.string() + ".real");
                fs::create_symlink(target, file);
            },
            [=] {
                fs::remove(file);
                fs::rename(file.string() + ".real", file);
            });
    };
    auto [linkBackend, unlinkBackend] = linkInstead(backend, secret);
    auto [linkPpd, unlinkPpd] = linkInstead(ppd, foreign / "lintora.ppd");
    const Case cases[] = {
        {"a foreign resources folder", argument(1, foreign.string()), 77},
        {"the other bundle's resources folder",
         argument(1, resources("bexomer-settings.app").string()), 77},
        {"a resources folder that does not exist", argument(1, "/nonexistent"), 77},
        {"a link to a root-only file as the backend", [](auto&) {}, 77, linkBackend, unlinkBackend},
        {"a printer description elsewhere, by a link", [](auto&) {}, 77, linkPpd, unlinkPpd},
        {"a backend the group may change", [](auto&) {}, 77,
         [&] { fs::permissions(backend, fs::perms(0775)); },
         [&] { fs::permissions(backend, fs::perms(0755)); }},
        {"a file: device", argument(3, "file:/etc/passwd"), 77},
        {"an ipp device", argument(3, "ipp://printer.example/ipp"), 77},
        // Almost ours: the scheme's name inside another URI, or at the end of another scheme.
        {"our scheme inside an ipp URI", argument(3, "ipp://printer.example/lintora:/"), 77},
        {"a scheme that ends in ours", argument(3, "xlintora:/"), 77},
        {"our scheme with a space", argument(3, "lintora:/ x"), 77},
        {"our scheme with a line break", argument(3, "lintora:/\nx"), 77},
        {"an empty device", argument(3, ""), 77},
        {"the print user ID in argument 4", argument(4, "12345"), 64},
        {"another volume", argument(6, "/Volumes/x"), 64},
        {"no -allowUntrusted", argument(7, "-x"), 64},
        {"a written file of root's", argument(8, (prefix_ / "com.selbo.Bexomer.plist").string()),
         77},
        {"an extra word", [](auto& words) { words.push_back("extra"); }, 64},
        {"a missing word", [](auto& words) { words.pop_back(); }, 64},
        {"no arguments at all", [](auto& words) { words.resize(1); }, 64},
        {"an empty printer name", argument(2, ""), 77},
        {"a relative preferences path", argument(5, "Library/Preferences/com.selbo.Bexomer.plist"),
         77},
        {"a preferences path naming another file", argument(5, "/etc/shadow"), 77},
        // Almost the preferences file: a name that ends in it, more after it, a folder of its name.
        {"a file whose name ends in the preferences file's",
         argument(5, "/home/x/Library/Preferences/xcom.selbo.Bexomer.plist"), 77},
        {"the preferences file's name and more",
         argument(5, "/home/x/Library/Preferences/com.selbo.Bexomer.plist.bak"), 77},
        {"a file in a folder of the preferences file's name",
         argument(5, "/home/x/Library/Preferences/com.selbo.Bexomer.plist/x"), 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto words = installRun();
        c.change(words);
        c.prepare();
        auto result = checkRunOf(words);
        c.undo();
        if (!std::holds_alternative<Refusal>(result)) {
            ADD_FAILURE() << "allowed";
            continue;
        }
        EXPECT_EQ(std::get<Refusal>(result).status, c.status) << std::get<Refusal>(result).why;
        EXPECT_FALSE(std::get<Refusal>(result).why.empty());
        // The print user ID a caller put in argument 4 is not repeated into the log.
        EXPECT_EQ(std::get<Refusal>(result).why.find("12345"), std::string::npos);
    }
    // Everything was put back: the program's own run still passes.
    EXPECT_TRUE(std::holds_alternative<AllowedRun>(checkRunOf(installRun())));

    // The copy script takes the user's preferences path, "-allowUntrusted" and the written file,
    // the uninstall script the first two; the uninstall's "-" (no user's copy) is for root's own
    // runs, never through the helper.
    const std::string prefs = "/home/x/Library/Preferences/com.selbo.Bexomer.plist";
    const std::string file = written().string();
    const std::string copy = script("bexomer-installer.app", "CopyPlist.sh").string();
    const std::string uninstall = script("bexomer-installer.app", "UninstallPkg.sh").string();
    struct WordsCase {
        std::vector<std::string> words;
        const char* why;
    };
    const WordsCase preferencesCases[] = {
        {{copy, prefs, "-allowUntrusted"}, "CopyPlist.sh"},
        {{copy, prefs, "-allowUntrusted", file, "extra"}, "CopyPlist.sh"},
        {{copy, "/home/x/.bashrc", "-allowUntrusted", file}, "preferences path"},
        {{copy, "-", "-allowUntrusted", file}, "preferences path"},
        {{uninstall, prefs}, "UninstallPkg.sh"},
        {{uninstall, prefs, "-allowUntrusted", "extra"}, "UninstallPkg.sh"},
        {{uninstall, "/home/x/.bashrc", "-allowUntrusted"}, "preferences path"},
        {{uninstall, "-", "-allowUntrusted"}, "preferences path"},
    };
    for (const auto& c : preferencesCases) {
        auto result = checkRunOf(c.words);
        ASSERT_TRUE(std::holds_alternative<Refusal>(result)) << c.words[0] << " " << c.words[1];
        EXPECT_NE(std::get<Refusal>(result).why.find(c.why), std::string::npos)
            << std::get<Refusal>(result).why;
    }
}

// The file the program wrote is the caller's, made for this run in a folder only the caller may
// enter: anything else, whoever left it, is refused, and always with the same words, so that a
// caller learns nothing of what lies in folders the caller cannot see.
TEST_F(HelperPrefix, TakesOnlyAWrittenFileOfTheCallersOwn) {
    const fs::path other = prefix_ / "other.d4E5f6";
    fs::create_directories(other);
    fs::permissions(other, fs::perms(0700));
    std::ofstream(other / "com.selbo.Bexomer.plist") << "<plist/>\n";
    struct Case {
        std::string what;
        std::string path;
        std::function<void()> prepare = [] {};
        std::function<void()> undo = [] {};
    };
    const std::string file = written().string();
    const fs::path folder = writtenFolder();
    auto owner = [](const fs::path& path, uid_t uid) {
        return [path, uid] { ASSERT_EQ(lchown(path.c_str(), uid, uid), 0); };
    };
    auto mode = [](const fs::path& path, fs::perms perms) {
        return [path, perms] { fs::permissions(path, perms); };
    };
    const Case cases[] = {
        {"root's file in root's folder", (other / "com.selbo.Bexomer.plist").string()},
        {"another user's file", file, owner(written(), 0), owner(written(), kCaller)},
        {"another user's folder", file, owner(folder, 0), owner(folder, kCaller)},
        {"a folder others may enter", file, mode(folder, fs::perms(0755)),
         mode(folder, fs::perms(0700))},
        {"a folder others may write", file, mode(folder, fs::perms(0733)),
         mode(folder, fs::perms(0700))},
        {"a link in place of the file", file,
         [&] {
             fs::rename(written(), folder / "aside");
             fs::create_symlink(other / "com.selbo.Bexomer.plist", written());
             ASSERT_EQ(lchown(written().c_str(), kCaller, kCaller), 0);
         },
         [&] {
             fs::remove(written());
             fs::rename(folder / "aside", written());
         }},
        {"a folder that is a link", (prefix_ / "linked/com.selbo.Bexomer.plist").string(),
         [&] {
             fs::create_symlink(folder, prefix_ / "linked");
             ASSERT_EQ(lchown((prefix_ / "linked").c_str(), kCaller, kCaller), 0);
         },
         [&] { fs::remove(prefix_ / "linked"); }},
        {"a missing file", (folder.parent_path() / "gone.x/com.selbo.Bexomer.plist").string()},
        {"a way round", (folder / ".." / folder.filename() / "com.selbo.Bexomer.plist").string()},
        {"a relative path", "written.a1B2c3/com.selbo.Bexomer.plist"},
        {"another name", (folder / "x.plist").string()},
    };
    std::string firstWords;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto words = installRun();
        words[8] = c.path;
        c.prepare();
        auto result = checkRunOf(words);
        c.undo();
        ASSERT_TRUE(std::holds_alternative<Refusal>(result));
        const Refusal& refusal = std::get<Refusal>(result);
        EXPECT_EQ(refusal.status, 77);
        std::string why = refusal.why;
        why.erase(why.find(c.path), c.path.size());
        if (firstWords.empty()) firstWords = why;
        EXPECT_EQ(why, firstWords) << "the refusal tells what it found";
    }
    EXPECT_TRUE(std::holds_alternative<AllowedRun>(checkRunOf(installRun())));
}

// macOS: the helper and the scripts it runs in one folder of root's, in a tree that stands for
// "/" and belongs to the test's own user, who stands for root there. The caller the helper is
// told of is another user when the test runs as root (who may give files away), else the test's
// own user.
class MacHelperFolder : public ::testing::Test {
  protected:
    static constexpr const char* kFolder = "/Library/PrivilegedHelperTools/com.selbo.Bexomer";

    void SetUp() override {
        char pattern[] = "/tmp/bexomer-mac-helper-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = fs::canonical(pattern);
        build();
    }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }
    // The tree as the package installs it, made again at the same place.
    void build() {
        fs::permissions(root_, fs::perms(0755));
        for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
        fs::create_directories(folder());
        for (auto path = folder(); path != root_; path = path.parent_path()) {
            fs::permissions(path, fs::perms(0755));
        }
        fs::permissions(root_, fs::perms(0755));
        for (const char* file :
             {"bexomer-run-script", "InstallPkg.sh", "CopyPlist.sh", "UninstallPkg.sh",
              "bexomer-common.sh", "bexomer-common-macos.sh", "lintora", "lintora.ppd"}) {
            std::ofstream(folder() / file) << "exit 0\n";
            fs::permissions(folder() / file, fs::perms(0755));
        }
        caller_ = geteuid() == 0 ? kCaller : getuid();
        const passwd* entry = getpwuid(caller_);
        ASSERT_NE(entry, nullptr);
        home_ = entry->pw_dir;
        fs::create_directories(writtenFolder());
        fs::permissions(writtenFolder(), fs::perms(0700));
        std::ofstream(written()) << "<plist/>\n";
        ASSERT_EQ(lchown(written().c_str(), caller_, caller_), 0);
        ASSERT_EQ(lchown(writtenFolder().c_str(), caller_, caller_), 0);
    }

    fs::path folder() const { return root_.string() + kFolder; }
    fs::path writtenFolder() const { return root_ / "written.a1B2c3"; }
    fs::path written() const { return writtenFolder() / "com.selbo.Bexomer.plist"; }
    std::string preferences() const {
        return home_ + "/Library/Preferences/com.selbo.Bexomer.plist";
    }
    std::variant<Invocation, Refusal> invoke(const std::vector<std::string>& words) const {
        return checkMacInvocation({root_.string(), geteuid()}, kFolder, words);
    }
    // The words the program's osascript run gives the helper, for each of the three scripts.
    std::vector<std::string> installWords() const {
        return {"--user",
                std::to_string(caller_),
                "InstallPkg.sh",
                folder().string(),
                "Office PDF",
                "lintora:/",
                "UID",
                preferences(),
                "/",
                "-allowUntrusted",
                written().string()};
    }
    std::vector<std::string> copyWords() const {
        return {"--user",      std::to_string(caller_), "CopyPlist.sh",
                preferences(), "-allowUntrusted",       written().string()};
    }
    std::vector<std::string> uninstallWords() const {
        return {"--user", std::to_string(caller_), "UninstallPkg.sh", preferences(),
                "-allowUntrusted"};
    }

    fs::path root_;
    uid_t caller_ = 0;
    std::string home_;
};

TEST_F(MacHelperFolder, RunsTheScriptsFromItsOwnFolderForTheUserNamed) {
    struct Case {
        std::vector<std::string> words;
        const char* script;
    };
    const Case cases[] = {{installWords(), "InstallPkg.sh"},
                          {copyWords(), "CopyPlist.sh"},
                          {uninstallWords(), "UninstallPkg.sh"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto result = invoke(c.words);
        ASSERT_TRUE(std::holds_alternative<Invocation>(result)) << std::get<Refusal>(result).why;
        const Invocation& invocation = std::get<Invocation>(result);
        EXPECT_EQ(invocation.run.script, (folder() / c.script).string());
        EXPECT_EQ(invocation.run.arguments,
                  std::vector<std::string>(c.words.begin() + 3, c.words.end()));
        // The scripts read whose preferences they put in place from PKEXEC_UID.
        EXPECT_EQ(invocation.caller, std::to_string(caller_));
    }
}

// What a process of the user's could ask of the helper once someone typed the password into a
// prompt it raised: each is refused before anything runs.
TEST_F(MacHelperFolder, RefusesWhatTheProgramNeverAsks) {
    // The same files in a bundle's folder, as a user who dragged it into /Applications owns it.
    const fs::path bundle =
        root_ / "Applications/Bexomer/Bexomer Printer Setup.app/Contents/Resources";
    fs::create_directories(bundle);
    for (const char* file : {"InstallPkg.sh", "bexomer-common.sh", "lintora", "lintora.ppd"}) {
        std::ofstream(bundle / file) << "id\n";
    }
    std::ofstream(folder() / "InstallPkg.sh.orig") << "id\n";
    using Change = std::function<void(std::vector<std::string>&)>;
    auto word = [](std::size_t index, std::string value) -> Change {
        return [=](std::vector<std::string>& words) { words.at(index) = value; };
    };
    struct Case {
        const char* what;
        Change change;
        int status;
    };
    const std::string root = std::to_string(0);
    const Case cases[] = {
        {"no --user", [](auto& words) { words.erase(words.begin(), words.begin() + 2); }, 64},
        {"another option", word(0, "--uid"), 64},
        {"--user and nothing else", [](auto& words) { words.resize(2); }, 64},
        {"root as the user", word(1, root), 77},
        {"a user name for a number", word(1, "root"), 77},
        {"a negative number", word(1, "-1"), 77},
        {"a number with a sign", word(1, "+" + std::to_string(caller_)), 77},
        {"a number and more", word(1, std::to_string(caller_) + " "), 77},
        {"an empty user", word(1, ""), 77},
        {"a user the system does not know", word(1, "3999999999"), 77},
        {"the default-printer script", word(2, "setDefalutPrinter.sh"), 77},
        {"the sourced file", word(2, "bexomer-common.sh"), 77},
        {"the helper itself", word(2, "bexomer-run-script"), 77},
        {"a script whose name begins as ours", word(2, "InstallPkg.sh.orig"), 77},
        {"a way out of the folder", word(2, "../com.selbo.Bexomer/InstallPkg.sh"), 77},
        {"the bundle's script by its path", word(2, (bundle / "InstallPkg.sh").string()), 77},
        {"the bundle's resources folder", word(3, bundle.string()), 77},
        {"another user's preferences",
         word(7, "/var/root/Library/Preferences/com.selbo.Bexomer.plist"), 77},
        {"the user's preferences by a way round",
         word(7, home_ + "/Library/../Library/Preferences/com.selbo.Bexomer.plist"), 77},
        {"a written file of someone else's",
         word(10, (root_ / "x.d4E5f6/com.selbo.Bexomer.plist").string()), 77},
        {"an ipp device", word(5, "ipp://printer.example/ipp"), 77},
        {"an extra word", [](auto& words) { words.push_back("extra"); }, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto words = installWords();
        c.change(words);
        const auto result = invoke(words);
        if (!std::holds_alternative<Refusal>(result)) {
            ADD_FAILURE() << "allowed";
            continue;
        }
        EXPECT_EQ(std::get<Refusal>(result).status, c.status) << std::get<Refusal>(result).why;
    }
    // The copy and the uninstall too take only the user's own preferences.
    auto copy = copyWords();
    copy[3] = "/var/root/Library/Preferences/com.selbo.Bexomer.plist";
    EXPECT_TRUE(std::holds_alternative<Refusal>(invoke(copy)));
    auto uninstall = uninstallWords();
    uninstall[3] = "/var/root/Library/Preferences/com.selbo.Bexomer.plist";
    EXPECT_TRUE(std::holds_alternative<Refusal>(invoke(uninstall)));
    // Root is no caller, not even with root's own preferences, which the uninstall would remove.
    const passwd* rootEntry = getpwuid(0);
    ASSERT_NE(rootEntry, nullptr);
    uninstall = uninstallWords();
    uninstall[1] = "0";
    uninstall[3] = std::string(rootEntry->pw_dir) + "/Library/Preferences/com.selbo.Bexomer.plist";
    EXPECT_TRUE(std::holds_alternative<Refusal>(invoke(uninstall)));
    EXPECT_TRUE(std::holds_alternative<Invocation>(invoke(installWords())));
}

// Everything the helper runs or has the script install, and every folder from it up to the root,
// must be root's and writable by no one else, and no link: otherwise a user could change what
// root runs between the prompt and the run.
TEST_F(MacHelperFolder, RefusesWhatAnotherUserCouldChange) {
    const fs::path script = folder() / "InstallPkg.sh";
    struct Case {
        const char* what;
        fs::path changed;
        std::function<void()> change;
    };
    auto mode = [](fs::path path, unsigned bits) {
        return [=] { fs::permissions(path, fs::perms(bits)); };
    };
    auto linkInstead = [](fs::path path) {
        return [=] {
            fs::rename(path, path.string() + ".real");
            fs::create_symlink(path.string() + ".real", path);
        };
    };
    const Case cases[] = {
        {"the folder writable by its group", folder(), mode(folder(), 0775)},
        {"PrivilegedHelperTools writable by anyone", folder().parent_path(),
         mode(folder().parent_path(), 0777)},
        {"Library writable by its group", root_ / "Library", mode(root_ / "Library", 0775)},
        {"the root writable by anyone", root_, mode(root_, 0777)},
        {"the script writable by anyone", script, mode(script, 0757)},
        {"the common file writable by its group", folder() / "bexomer-common.sh",
         mode(folder() / "bexomer-common.sh", 0775)},
        {"the Mac's common file writable by anyone", folder() / "bexomer-common-macos.sh",
         mode(folder() / "bexomer-common-macos.sh", 0757)},
        {"the backend writable by its group", folder() / "lintora",
         mode(folder() / "lintora", 0775)},
        {"the printer description writable by anyone", folder() / "lintora.ppd",
         mode(folder() / "lintora.ppd", 0757)},
        {"no Mac common file", folder() / "bexomer-common-macos.sh",
         [&] { fs::remove(folder() / "bexomer-common-macos.sh"); }},
        {"a link in place of the script", script, linkInstead(script)},
        {"a link in place of the backend", folder() / "lintora", linkInstead(folder() / "lintora")},
        {"a link in place of the folder", folder(), linkInstead(folder())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        c.change();
        const auto result = invoke(installWords());
        ASSERT_TRUE(std::holds_alternative<Refusal>(result));
        EXPECT_EQ(std::get<Refusal>(result).status, 77);
        EXPECT_NE(std::get<Refusal>(result).why.find(c.changed.string()), std::string::npos)
            << std::get<Refusal>(result).why;
    }
    if (geteuid() == 0) {
        for (const fs::path& owned : {script, folder().parent_path()}) {
            SCOPED_TRACE(owned);
            build();
            ASSERT_EQ(lchown(owned.c_str(), 65534, 0), 0);
            const auto result = invoke(installWords());
            ASSERT_TRUE(std::holds_alternative<Refusal>(result));
            EXPECT_NE(std::get<Refusal>(result).why.find("is not owned by root"),
                      std::string::npos);
        }
    }
    build();
    EXPECT_TRUE(std::holds_alternative<Invocation>(invoke(installWords())));
}

// A file size limit the caller set would cut the installed backend short, and a core file of a
// root process could hold the proxy password: the helper sets both back. A hard limit the caller
// lowered too is raised when root may raise it (CAP_SYS_RESOURCE, which a container may lack);
// otherwise the run is refused rather than run with it. Each case runs in a child, whose limits
// are its own.
TEST(HelperResourceLimits, ResetsWhatTheCallerLimited) {
    if (geteuid() != 0) GTEST_SKIP() << "the helper runs as root";
    struct Case {
        const char* name;
        rlim_t hard;  // the file size limit's hard limit the caller left; the soft one is 1
    } cases[] = {{"ulimit -S -f 1", RLIM_INFINITY}, {"ulimit -f 1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit small {
                1, c.hard
            };
            struct rlimit core {
                RLIM_INFINITY, RLIM_INFINITY
            };
            if (setrlimit(RLIMIT_FSIZE, &small) != 0 || setrlimit(RLIMIT_CORE, &core) != 0) {
                _exit(2);
            }
            const auto refusal = resetResourceLimits();
            struct rlimit fsize {};
            getrlimit(RLIMIT_FSIZE, &fsize);
            getrlimit(RLIMIT_CORE, &core);
            const bool reset = fsize.rlim_cur == RLIM_INFINITY && fsize.rlim_max == RLIM_INFINITY &&
                               core.rlim_cur == 0 && core.rlim_max == 0;
            if (!refusal) _exit(reset ? 0 : 1);
            // Refused: only for a hard limit root could not raise.
            _exit(c.hard != RLIM_INFINITY &&
                          refusal->why.find("resource limit") != std::string::npos
                      ? 10
                      : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 10)
            << "exit " << WEXITSTATUS(status);
        if (c.hard == RLIM_INFINITY) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    }
}

}  // namespace
}  // namespace bx::helper
