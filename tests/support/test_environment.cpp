/*
 * Builds a throwaway directory tree for a test and puts files in it: preferences in the home, an
 * initial configuration and resources in the bundle, managed preferences under a private system
 * root. The constructor fixes the paths in environment_ and creates the basic folders; the setters
 * write below them, and the destructor deletes the whole tree. Finding the last save relies on
 * state kept between calls, so earlier calls affect its answer. The free functions read and write
 * whole files and locate built programs.
 */
#include "support/test_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace bx::test {

TestEnvironment::TestEnvironment() {
    // mkdtemp replaces the six X's inside the string's own buffer, so the pattern must be a
    // modifiable variable, and afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "bexomer-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    environment_.homeDirectory = (root_ / "home").string();
    environment_.writeDirectory = (root_ / "write").string() + "/";
    environment_.bundle = platform::Bundle(root_ / "Test.app");
    environment_.userName = "pat";
    environment_.systemRoot = systemRoot().string();
    // The files made here belong to whoever runs the test, so that user must be the expected
    // owner.
    environment_.managedPreferencesOwner = geteuid();
    std::filesystem::create_directories(systemRoot());
    // create_directories obeys the umask; setting the mode afterwards makes it 0755 whatever the
    // umask is.
    std::filesystem::permissions(systemRoot(), std::filesystem::perms(0755));
    std::filesystem::create_directories(root_ / "home" / "Library" / "Preferences");
    std::filesystem::create_directories(root_ / "write");
    std::filesystem::create_directories(environment_.bundle.resourcesPath());
    std::filesystem::create_directories(root_ / "Test.app" / "Contents" / "MacOS");
}

TestEnvironment::~TestEnvironment() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path TestEnvironment::installedPreferencesPath() const {
    return root_ / "home" / "Library" / "Preferences" / "com.selbo.Bexomer.plist";
}

std::filesystem::path TestEnvironment::writtenPreferencesPath() const {
    // The folders appeared since the last call first (the clock that dates folders may give two
    // saves made in a row the same time), the newest of them.
    std::vector<std::filesystem::path> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "write", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("bexomer.", 0) == 0 && entry.is_directory(error))
            all.push_back(entry.path());
    }
    // For example, after a call returned folder A and a save then made B with the same timestamp,
    // A is already in the seen set, so B is the only candidate and the tie does not matter. A
    // further call without a save finds no candidate and returns B again.
    std::vector<std::filesystem::path> candidates;
    for (const auto& folder : all) {
        if (!seenSaveFolders_.count(folder)) candidates.push_back(folder);
    }
    // All folders found are marked, including those not returned, so of two saves made between
    // calls the older is not offered later as new.
    seenSaveFolders_.insert(all.begin(), all.end());
    // Nothing new: the folder answered last, while it is there.
    if (candidates.empty() && !lastSaveFolder_.empty() &&
        std::filesystem::exists(lastSaveFolder_, error)) {
        return lastSaveFolder_ / "com.selbo.Bexomer.plist";
    }
    // Reached with nothing new only when there is no earlier answer left on disk; then all the
    // folders compete again.
    if (candidates.empty()) candidates = all;
    std::filesystem::path newest = root_ / "write" / "bexomer.none";
    std::filesystem::file_time_type newestTime{};
    for (const auto& folder : candidates) {
        const auto time = std::filesystem::last_write_time(folder, error);
        // The placeholder name lets the first candidate win whatever its time; after that only a
        // strictly later time replaces it.
        if (newest.filename() == "bexomer.none" || time > newestTime) {
            newest = folder;
            newestTime = time;
        }
    }
    if (newest.filename() != "bexomer.none") lastSaveFolder_ = newest;
    return newest / "com.selbo.Bexomer.plist";
}

std::filesystem::path TestEnvironment::makeSaveFolder() const {
    std::string pattern = (root_ / "write" / "bexomer.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return std::filesystem::path(pattern) / "com.selbo.Bexomer.plist";
}

void TestEnvironment::setInitialConfiguration(const platform::OrderedStringDictionary& entries) {
    writeFile(resourcesPath() / "InitConfig.plist", platform::toXmlPropertyList(entries));
}

void TestEnvironment::removeInitialConfiguration() {
    // Removing a file that is not there is no error, so this may be called on a fresh environment.
    std::filesystem::remove(resourcesPath() / "InitConfig.plist");
}

void TestEnvironment::setInstalledPreferences(const platform::OrderedStringDictionary& entries) {
    writeFile(installedPreferencesPath(), platform::toXmlPropertyList(entries));
}

void TestEnvironment::writeInstalledPreferencesBytes(const std::string& bytes) {
    writeFile(installedPreferencesPath(), bytes);
}

std::filesystem::path TestEnvironment::managedPreferencesPath(ManagedLevel level) const {
    const auto folder = systemRoot() / "Library" / "Managed Preferences";
    return (level == ManagedLevel::User ? folder / environment_.userName : folder) /
           "com.selbo.Bexomer.plist";
}

void TestEnvironment::setManagedPreferences(ManagedLevel level,
                                            const platform::OrderedStringDictionary& entries) {
    const auto path = managedPreferencesPath(level);
    // Walks upwards so that each level gets its mode: for the user level that is "pat", then
    // "Managed Preferences", then "Library", stopping at the system root, whose mode the
    // constructor set.
    for (auto folder = path.parent_path(); folder != systemRoot(); folder = folder.parent_path()) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
    }
    writeFile(path, platform::toXmlPropertyList(entries));
    std::filesystem::permissions(path, std::filesystem::perms(0644));
}

void TestEnvironment::copyResource(const std::string& relativePath) {
    // The backend is the one file of the bundle's resources the build makes.
    auto from = relativePath == "lintora"
                    ? std::filesystem::path(BEXOMER_BACKEND_PATH)
                    : std::filesystem::path(BEXOMER_RESOURCES_DIR) / relativePath;
    auto to = resourcesPath() / relativePath;
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

void TestEnvironment::copyPictures() {
    std::filesystem::copy(BEXOMER_PICTURES_DIR, resourcesPath(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    // A missing file reads as an empty string, which lets callers put a log in an error message
    // without checking for it.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {
std::string bundleName(const std::string& program) {
    if (program == "bexomer-installer") return BEXOMER_INSTALLER_BUNDLE_NAME;
    if (program == "bexomer-settings") return BEXOMER_SETTINGS_BUNDLE_NAME;
    return program;
}
}  // namespace

std::filesystem::path builtBundle(const std::string& program) {
    return std::filesystem::path(BEXOMER_BUILD_DIR) / (bundleName(program) + ".app");
}

std::filesystem::path builtProgram(const std::string& program) {
    // The executable has the bundle's name without .app, so a program "x" with no special name is
    // at x.app/Contents/MacOS/x.
    return builtBundle(program) / "Contents" / "MacOS" / bundleName(program);
}

}  // namespace bx::test
