// `cmake --install` of this build, into a folder of the test's own (DESTDIR).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "install_layout.h"
#include "platform/child_process.h"
#include "script_test_helpers.h"
#include "support/test_environment.h"

extern char** environ;

namespace bx {
namespace {

namespace fs = std::filesystem;

// Puts back the modes of the files it loosened.
class LoosenedModes {
  public:
    LoosenedModes() = default;
    LoosenedModes(const LoosenedModes&) = delete;
    LoosenedModes& operator=(const LoosenedModes&) = delete;
    ~LoosenedModes() {
        for (const auto& [path, mode] : saved_) chmod(path.c_str(), mode);
    }
    // Everyone may write, as in a checkout made with the umask 0.
    void loosen(const fs::path& path) {
        const unsigned mode = test::fileMode(path);
        saved_.emplace_back(path, mode);
        chmod(path.c_str(), mode | 0022);
    }

  private:
    std::vector<std::pair<fs::path, unsigned>> saved_;
};

TEST(BundleInstallTest, InstalledModesDoNotComeFromTheBuildTree) {
    const fs::path build = BEXOMER_BUILD_DIR;
    const char* programs[] = {"bexomer-installer", "bexomer-settings"};
    for (const char* name : programs) {
        if (!fs::exists(test::builtProgram(name))) GTEST_SKIP() << "build the programs first";
    }
    LoosenedModes loosened;
    for (const char* name : programs) {
        const fs::path app = test::builtBundle(name);
        loosened.loosen(app);
        for (const auto& entry : fs::recursive_directory_iterator(app)) {
            if (!entry.is_symlink()) loosened.loosen(entry.path());
        }
    }

    test::TestEnvironment env;
    const fs::path destination = env.root() / "destdir";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back("DESTDIR=" + destination.string());
    auto run = platform::runChildProcess({BEXOMER_CMAKE_COMMAND, "--install", build.string()},
                                         environment);
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;

    // The programs and the scripts may run; nothing is writable but by its owner.
    const test::InstallLayout layout = test::installLayout();
    std::set<std::string> runnable = {"InstallPkg.sh", "CopyPlist.sh", "UninstallPkg.sh", "lintora",
                                      "setDefalutPrinter.sh"};
    for (const char* name : programs) runnable.insert(test::builtProgram(name).filename().string());
    runnable.insert(layout.helperPrograms.begin(), layout.helperPrograms.end());
    std::set<std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
        const std::string name = entry.path().filename().string();
        // A link's own mode means nothing; the short names are checked below.
        if (entry.is_symlink()) continue;
        // The bundles, the helper and the files that tell the system about them; the folders
        // above them are the system's.
        const std::string path = entry.path().string();
        if (path.find(".app") == std::string::npos && path.find("/libexec") == std::string::npos &&
            !entry.is_regular_file()) {
            continue;
        }
        unsigned expected = 0644;
        if (entry.is_directory() || (entry.is_regular_file() && runnable.count(name))) {
            expected = 0755;
        }
        if (entry.is_regular_file() && runnable.count(name)) seen.insert(name);
        EXPECT_EQ(fmt::format("{:04o}", test::fileMode(entry.path())),
                  fmt::format("{:04o}", expected))
            << entry.path();
    }
    EXPECT_EQ(seen, runnable);

    // The short names on the PATH: relative links, so that they lead to the programs wherever
    // the tree is unpacked.
    if (!layout.shortNamesOnPath) return;
    const fs::path root = fs::canonical(destination);
    for (const char* name : programs) {
        const fs::path link = destination / "usr" / "bin" / name;
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_TRUE(fs::read_symlink(link).is_relative()) << fs::read_symlink(link);
        std::error_code error;
        const fs::path target = fs::canonical(link, error);
        ASSERT_FALSE(error) << link << ": " << error.message();
        const std::string inBundle = fmt::format("/{0}.app/Contents/MacOS/{0}", name);
        EXPECT_TRUE(target.string().starts_with(root.string() + "/") &&
                    target.string().ends_with(inBundle))
            << target;
    }
}

}  // namespace
}  // namespace bx
