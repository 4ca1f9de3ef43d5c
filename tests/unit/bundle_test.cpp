/*
 * Pins down how a bundle locates its resources and how it is derived from the path of an
 * executable. The resource tests fill the temporary bundle of a TestEnvironment with small files
 * and compare the paths that come back, with nullopt for whatever must not be found. The tests of
 * the bundle's own location need no such files: one works on path text alone, the other asks for
 * the running program's bundle from a changed working folder.
 */
#include "platform/bundle.h"

#include <gtest/gtest.h>

#include "support/test_environment.h"

namespace bx::platform {
namespace {

// The files are written before the lookups, and the table of misses reuses their names with one
// part changed, so each miss has a single cause.
TEST(Bundle, PathForResourceFindsFilesOnly) {
    test::TestEnvironment env;
    const Bundle& bundle = env.environment().bundle;
    const auto resources = env.resourcesPath();
    test::writeFile(resources / "InitConfig.plist", "x");
    test::writeFile(resources / "en.lproj" / "Localizable.strings", "x");
    test::writeFile(resources / "Scripts" / "InstallPkg.sh", "x");
    test::writeFile(resources / "README", "x");
    // A folder whose name matches name and type exactly, to show that the lookup checks for a file
    // and not merely for something at that path.
    std::filesystem::create_directories(resources / "Folder.plist");

    EXPECT_EQ(bundle.resourcesPath(), env.root() / "Test.app" / "Contents" / "Resources");
    EXPECT_EQ(bundle.pathForResource("InitConfig", "plist"), resources / "InitConfig.plist");
    EXPECT_EQ(bundle.pathForResource("Localizable", "strings", "en.lproj"),
              resources / "en.lproj" / "Localizable.strings");
    EXPECT_EQ(bundle.pathForResource("InstallPkg", "sh", "Scripts"),
              resources / "Scripts" / "InstallPkg.sh");
    // An empty type adds no dot: the file sought is "README", not "README.".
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
    // A default-constructed bundle finds nothing, even for a name that exists in the test bundle.
    EXPECT_EQ(Bundle().pathForResource("InitConfig", "plist"), std::nullopt);
}

// The executable must lie directly in Contents/MacOS for the folder above Contents to be the
// bundle; otherwise the bundle is the executable's own folder. So /x/y.app/Contents/MacOS/tool
// would give /x/y.app, but one level deeper, in MacOS/sub, the answer is that sub folder.
TEST(Bundle, ContainingAnExecutable) {
    struct Case {
        const char* executable;
        const char* bundle;
    } cases[] = {
        {"/Applications/Setup.app/Contents/MacOS/setup", "/Applications/Setup.app"},
        {"/opt/bexomer/bexomer-installer.app/Contents/MacOS/bexomer-installer",
         "/opt/bexomer/bexomer-installer.app"},
        {"/usr/local/bin/tool", "/usr/local/bin"},     // not in a bundle
        {"/x/Contents/bin/tool", "/x/Contents/bin"},   // Contents without MacOS
        {"/x/MacOS/tool", "/x/MacOS"},                 // MacOS outside Contents
        {"/x/Other/Contents/MacOS/tool", "/x/Other"},  // a bundle needs no .app name
        {"/x/y.app/Contents/MacOS/sub/tool", "/x/y.app/Contents/MacOS/sub"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bundle::containing(c.executable).bundlePath(), std::filesystem::path(c.bundle))
            << c.executable;
    }
}

// The running test program is not in a bundle: its bundle is the folder it lives in, found from
// the executable itself and not from the working folder.
TEST(Bundle, MainIsTheRunningExecutablesFolder) {
    test::TestEnvironment env;
    const auto before = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is changed only around the call and
    // put back before the check, leaving later tests where they started.
    std::filesystem::current_path(env.root());
    const Bundle bundle = Bundle::main();
    std::filesystem::current_path(before);

    // Looks for the test program by its file name, so renaming the test executable has to be
    // followed here.
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle.bundlePath() / "bexomer_unit_tests"))
        << bundle.bundlePath();
}

TEST(Bundle, ImageResourcesArePngFilesNamedPlainly) {
    test::TestEnvironment env;
    const Bundle& bundle = env.environment().bundle;
    const auto resources = env.resourcesPath();
    test::writeFile(resources / "HelpPage1.png", "x");
    test::writeFile(resources / "HelpPage1.tiff", "x");
    // This picture really exists in the subfolder, so the refusal of "en.lproj/Picture" below
    // comes from the slash in the name and not from a missing file.
    test::writeFile(resources / "en.lproj" / "Picture.png", "x");

    EXPECT_EQ(bundle.pathForImageResource("HelpPage1"), resources / "HelpPage1.png");
    // A name carries neither extension nor path. "HelpPage1.png" would have to exist as
    // "HelpPage1.png.png", and "../Resources/HelpPage1" is refused although it leads to the
    // existing picture.
    for (const char* name :
         {"HelpPage2", "HelpPage1.png", "en.lproj/Picture", "", "../Resources/HelpPage1"}) {
        EXPECT_EQ(bundle.pathForImageResource(name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace bx::platform
