// The programs' Info.plist and InfoPlist.strings as the build assembles the bundles.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/bundle.h"
#include "platform/file_bytes.h"
#include "platform/string_table.h"
#include "support/test_environment.h"

namespace bx::platform {
namespace {

namespace fs = std::filesystem;

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// A file that is missing or is not an XML property list leaves root null. The result is then an
// empty pointer, whose deleter does not run, and the caller's ASSERT_TRUE reports it.
PlistPtr readPlist(const fs::path& path) {
    const auto bytes = readRegularFile(path);
    plist_t root = nullptr;
    if (bytes) plist_from_xml(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
    return PlistPtr(root, &plist_free);
}

// Answers "(none)" for a null dictionary, an absent key or a value of another type, so a failed
// comparison shows readable text instead of crashing. The dictionary keeps ownership of the item
// looked up here.
std::string stringAt(plist_t dict, const char* key) {
    plist_t item = dict ? plist_dict_get_item(dict, key) : nullptr;
    if (!item || plist_get_node_type(item) != PLIST_STRING) return "(none)";
    // libplist hands back a newly allocated copy of the string. It goes into a std::string first
    // and is then released with free, as the caller owns it.
    char* value = nullptr;
    plist_get_string_val(item, &value);
    std::string text = value ? value : "";
    free(value);
    return text;
}

// Checks each program's Info.plist first, then its two localized string tables, against one row of
// expected names. The nested SCOPED_TRACE lines put the program and the language into each failure
// message.
TEST(BundleInfoTest, NamesIconMinimumSystemLocalNetworkAndPlainHttpInTheWebViewOnly) {
    struct Case {
        const char* program;
        const char* english;
        const char* chinese;
        // The short names have to stay within the 15 characters mentioned below: "Bexomer Setup"
        // has 13 and "Bexomer Config" 14, while the full "Bexomer Printer Setup" has 21.
        const char* shortEnglish;
        const char* shortChinese;
    };
    for (const Case c : {Case{"bexomer-installer", "Bexomer Printer Setup", "Bexomer 打印机安装",
                              "Bexomer Setup", "Bexomer 安装"},
                         Case{"bexomer-settings", "Bexomer Printer Settings", "Bexomer 打印机设置",
                              "Bexomer Config", "Bexomer 设置"}}) {
        SCOPED_TRACE(c.program);
        const fs::path app = test::builtBundle(c.program);
        const PlistPtr info = readPlist(app / "Contents" / "Info.plist");
        ASSERT_TRUE(info);
        EXPECT_EQ(stringAt(info.get(), "CFBundleExecutable"),
                  test::builtProgram(c.program).filename().string());
        EXPECT_EQ(stringAt(info.get(), "CFBundleIdentifier"),
                  std::string("com.selbo.") + c.program);
        EXPECT_EQ(stringAt(info.get(), "CFBundleDisplayName"), c.english);
        // The application menu's title: macOS cuts a CFBundleName longer than 15 characters.
        EXPECT_EQ(stringAt(info.get(), "CFBundleName"), c.shortEnglish);
        plist_t localizedName = plist_dict_get_item(info.get(), "LSHasLocalizedDisplayName");
        ASSERT_NE(localizedName, nullptr);
        // Starts at 0 because plist_get_bool_val leaves it untouched when the node is not a
        // boolean, so a string "true" in the plist fails the check.
        uint8_t hasLocalizedName = 0;
        plist_get_bool_val(localizedName, &hasLocalizedName);
        EXPECT_TRUE(hasLocalizedName);
        // Without it, macOS 15 refuses the connections to the print server silently.
        const std::string localNetwork = stringAt(info.get(), "NSLocalNetworkUsageDescription");
        EXPECT_NE(localNetwork.find("print server"), std::string::npos) << localNetwork;
        EXPECT_EQ(stringAt(info.get(), "CFBundleIconFile"), "AppIcon");
        EXPECT_NE(stringAt(info.get(), "LSMinimumSystemVersion").find('.'), std::string::npos);

        // The print server may be plain HTTP in the web view; nothing else is loosened.
        plist_t ats = plist_dict_get_item(info.get(), "NSAppTransportSecurity");
        ASSERT_NE(ats, nullptr);
        // The size of one and the lookup below belong together: the single entry has to be the web
        // content one, so adding another transport exception fails here.
        EXPECT_EQ(plist_dict_get_size(ats), 1u);
        plist_t inWebContent = plist_dict_get_item(ats, "NSAllowsArbitraryLoadsInWebContent");
        ASSERT_NE(inWebContent, nullptr);
        uint8_t allowed = 0;
        plist_get_bool_val(inWebContent, &allowed);
        EXPECT_TRUE(allowed);

        const Bundle bundle(app);
        struct Localized {
            const char* language;
            const char* name;
            const char* shortName;
            const char* printServer;  // how the local network's reason names the print server
        };
        for (const Localized l : {Localized{"en", c.english, c.shortEnglish, "print server"},
                                  Localized{"zh-Hans", c.chinese, c.shortChinese, "打印服务器"}}) {
            SCOPED_TRACE(l.language);
            const auto table = StringTable::load(bundle, {l.language}, "InfoPlist");
            // Checked before the texts, so that a table of some other language shows up as that
            // and not just as wrong names.
            EXPECT_EQ(table.language(), l.language);
            EXPECT_EQ(table.localizedString("CFBundleDisplayName", "(none)"), l.name);
            EXPECT_EQ(table.localizedString("CFBundleName", "(none)"), l.shortName);
            // The fallback is empty here, so a missing entry cannot contain the expected words and
            // fails the search below.
            const std::string reason = table.localizedString("NSLocalNetworkUsageDescription", "");
            EXPECT_NE(reason.find(l.printServer), std::string::npos) << reason;
        }
    }
}

}  // namespace
}  // namespace bx::platform
