#include "support/test_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bx::test {

TestEnvironment::TestEnvironment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bexomer-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    environment_.homeDirectory = (root_ / "home").string();
    environment_.writeDirectory = (root_ / "write").string() + "/";
    environment_.bundle = platform::Bundle(root_ / "Test.app");
    environment_.userName = "pat";
    environment_.systemRoot = systemRoot().string();
    environment_.managedPreferencesOwner = geteuid();
    std::filesystem::create_directories(systemRoot());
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
    return root_ / "write" / "com.selbo.Bexomer.plist";
}

void TestEnvironment::setInitialConfiguration(const platform::OrderedStringDictionary& entries) {
    writeFile(resourcesPath() / "InitConfig.plist", platform::toXmlPropertyList(entries));
}

void TestEnvironment::removeInitialConfiguration() {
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
    for (auto folder = path.parent_path(); folder != systemRoot(); folder = folder.parent_path()) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
    }
    writeFile(path, platform::toXmlPropertyList(entries));
    std::filesystem::permissions(path, std::filesystem::perms(0644));
}

void TestEnvironment::copyResource(const std::string& relativePath) {
    auto from = std::filesystem::path(BEXOMER_RESOURCES_DIR) / relativePath;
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
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace bx::test
