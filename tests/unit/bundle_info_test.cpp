// The programs' Info.plist and InfoPlist.strings as the build assembles the bundles.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/bundle.h"
#include "platform/file_bytes.h"
#include "platform/string_table.h"

namespace bx::platform {
namespace {

namespace fs = std::filesystem;

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

PlistPtr readPlist(const fs::path& path) {
    const auto bytes = readRegularFile(path);
    plist_t root = nullptr;
    if (bytes) plist_from_xml(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
    return PlistPtr(root, &plist_free);
}

std::string stringAt(plist_t dict, const char* key) {
    plist_t item = dict ? plist_dict_get_item(dict, key) : nullptr;
    if (!item || plist_get_node_type(item) != PLIST_STRING) return "(none)";
    char* value = nullptr;
    plist_get_string_val(item, &value);
    std::string text = value ? value : "";
    free(value);
    return text;
}

TEST(BundleInfoTest, NamesIconMinimumSystemAndPlainHttpInTheWebViewOnly) {
    struct Case {
        const char* program;
        const char* english;
        const char* chinese;
    };
    for (const Case c :
         {Case{"bexomer-installer", "Bexomer Printer Setup", "Bexomer 打印机安装"},
          Case{"bexomer-settings", "Bexomer Printer Settings", "Bexomer 打印机设置"}}) {
        SCOPED_TRACE(c.program);
        const fs::path app = fs::path(BEXOMER_BUILD_DIR) / (std::string(c.program) + ".app");
        const PlistPtr info = readPlist(app / "Contents" / "Info.plist");
        ASSERT_TRUE(info);
        EXPECT_EQ(stringAt(info.get(), "CFBundleExecutable"), c.program);
        EXPECT_EQ(stringAt(info.get(), "CFBundleDisplayName"), c.english);
        EXPECT_EQ(stringAt(info.get(), "CFBundleIconFile"), "AppIcon");
        EXPECT_NE(stringAt(info.get(), "LSMinimumSystemVersion").find('.'), std::string::npos);

        // The print server may be plain HTTP in the web view; nothing else is loosened.
        plist_t ats = plist_dict_get_item(info.get(), "NSAppTransportSecurity");
        ASSERT_NE(ats, nullptr);
        EXPECT_EQ(plist_dict_get_size(ats), 1u);
        plist_t inWebContent = plist_dict_get_item(ats, "NSAllowsArbitraryLoadsInWebContent");
        ASSERT_NE(inWebContent, nullptr);
        uint8_t allowed = 0;
        plist_get_bool_val(inWebContent, &allowed);
        EXPECT_TRUE(allowed);

        const Bundle bundle(app);
        for (const auto& [language, name] :
             {std::pair{"en", c.english}, std::pair{"zh-Hans", c.chinese}}) {
            const auto table = StringTable::load(bundle, {language}, "InfoPlist");
            EXPECT_EQ(table.language(), language);
            EXPECT_EQ(table.localizedString("CFBundleDisplayName", "(none)"), name) << language;
        }
    }
}

}  // namespace
}  // namespace bx::platform
