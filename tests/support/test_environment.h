#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "platform/environment.h"
#include "platform/property_list.h"

namespace bx::test {

// A temporary folder holding a fake home, a write directory and an application bundle, so that
// nothing a test does touches the real home, /tmp or /Library. Removed when it goes away.
class TestEnvironment {
  public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const platform::Environment& environment() const { return environment_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path resourcesPath() const { return environment_.bundle.resourcesPath(); }
    std::filesystem::path installedPreferencesPath() const;
    // The file the last save wrote: in the newest of the saves' folders of the write directory
    // that appeared since the last call, else the one answered then (a path in a folder that
    // does not exist when there is none).
    std::filesystem::path writtenPreferencesPath() const;
    // A folder as a save makes it (mode 0700, this process's user's) in the write directory, and
    // the preferences file's path in it, for tests that write the file the scripts take.
    std::filesystem::path makeSaveFolder() const;

    // The bundle's InitConfig.plist; `remove` leaves the bundle without one.
    void setInitialConfiguration(const platform::OrderedStringDictionary& entries);
    void removeInitialConfiguration();
    // The user's installed preferences.
    void setInstalledPreferences(const platform::OrderedStringDictionary& entries);
    void writeInstalledPreferencesBytes(const std::string& bytes);

    // The managed preferences, under a system root of the test's own that the test's user owns
    // (standing in for root): the user level (under the environment's user name) or the computer
    // level. Folders are made mode 0755, the file 0644.
    enum class ManagedLevel { User, Computer };
    std::filesystem::path systemRoot() const { return root_ / "system"; }
    std::filesystem::path managedPreferencesPath(ManagedLevel level) const;
    void setManagedPreferences(ManagedLevel level,
                               const platform::OrderedStringDictionary& entries);

    // Copies a file or folder of the project's resources/ into the bundle's Resources (the backend
    // "lintora" from the build, as the bundle has it).
    void copyResource(const std::string& relativePath);
    // Copies the help pictures the build rendered into the bundle's Resources.
    void copyPictures();

  private:
    std::filesystem::path root_;
    platform::Environment environment_;
    mutable std::set<std::filesystem::path> seenSaveFolders_;
    mutable std::filesystem::path lastSaveFolder_;
};

// The bundle the build assembled for a program ("bexomer-installer", "bexomer-settings") and the
// program inside it: on macOS both carry the program's display name.
std::filesystem::path builtBundle(const std::string& program);
std::filesystem::path builtProgram(const std::string& program);

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

}  // namespace bx::test
