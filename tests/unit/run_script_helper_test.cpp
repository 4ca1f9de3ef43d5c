#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "helper/script_check.h"

namespace bx::helper {
namespace {

namespace fs = std::filesystem;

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
                 {"InstallPkg.sh", "CopyPlist.sh", "setDefalutPrinter.sh", "bexomer-common.sh"}) {
                std::ofstream(resources / file) << "exit 0\n";
                fs::permissions(resources / file, fs::perms(0755));
            }
        }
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

    fs::path prefix_;
};

TEST_F(HelperPrefix, RunsOnlyTheTwoPrivilegedScriptsOfEitherBundle) {
    for (const char* bundle : {"bexomer-installer.app", "bexomer-settings.app"}) {
        for (const char* name : {"InstallPkg.sh", "CopyPlist.sh"}) {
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
        {"a relative path", "bexomer-installer.app/Contents/Resources/InstallPkg.sh"},
        {"a missing script", script("bexomer-installer.app", "Missing.sh")},
        {"an empty path", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(std::holds_alternative<Refusal>(check(c.path))) << c.what;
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

}  // namespace
}  // namespace bx::helper
