#include "platform/bundle.h"

#include <gtest/gtest.h>

#include "support/test_environment.h"

namespace bx::platform {
namespace {

TEST(Bundle, PathForResourceFindsFilesOnly) {
    test::TestEnvironment env;
    const Bundle& bundle = env.environment().bundle;
    const auto resources = env.resourcesPath();
    test::writeFile(resources / "InitConfig.plist", "x");
    test::writeFile(resources / "en.lproj" / "Localizable.strings", "x");
    test::writeFile(resources / "Scripts" / "InstallPkg.sh", "x");
    test::writeFile(resources / "README", "x");
    std::filesystem::create_directories(resources / "Folder.plist");

    EXPECT_EQ(bundle.resourcesPath(), env.root() / "Test.app" / "Contents" / "Resources");
    EXPECT_EQ(bundle.pathForResource("InitConfig", "plist"), resources / "InitConfig.plist");
    EXPECT_EQ(bundle.pathForResource("Localizable", "strings", "en.lproj"),
              resources / "en.lproj" / "Localizable.strings");
    EXPECT_EQ(bundle.pathForResource("InstallPkg", "sh", "Scripts"),
              resources / "Scripts" / "InstallPkg.sh");
    EXPECT_EQ(bundle.pathForResource("README", ""), resources / "README");

    struct Case {
        const char* name;
        const char* type;
        const char* subdirectory;
    } missing[] = {
        {"Missing", "plist", ""},
        {"InitConfig", "xml", ""},       // wrong type
        {"Localizable", "strings", ""},  // only in a subfolder
        {"Localizable", "strings", "de.lproj"},
        {"Folder", "plist", ""},  // a folder is no resource
        {"en", "lproj", ""},
        {"", "plist", ""},
    };
    for (const auto& c : missing) {
        EXPECT_EQ(bundle.pathForResource(c.name, c.type, c.subdirectory), std::nullopt)
            << c.name << "." << c.type << " in '" << c.subdirectory << "'";
    }
    EXPECT_EQ(Bundle().pathForResource("InitConfig", "plist"), std::nullopt);
}

TEST(Bundle, ImageResourcesArePngFilesNamedPlainly) {
    test::TestEnvironment env;
    const Bundle& bundle = env.environment().bundle;
    const auto resources = env.resourcesPath();
    test::writeFile(resources / "HelpPage1.png", "x");
    test::writeFile(resources / "HelpPage1.tiff", "x");
    test::writeFile(resources / "en.lproj" / "Picture.png", "x");

    EXPECT_EQ(bundle.pathForImageResource("HelpPage1"), resources / "HelpPage1.png");
    for (const char* name :
         {"HelpPage2", "HelpPage1.png", "en.lproj/Picture", "", "../Resources/HelpPage1"}) {
        EXPECT_EQ(bundle.pathForImageResource(name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace bx::platform
