/*
 * Checks the path a text takes: table bytes are parsed into keys and values, a table is picked
 * from the bundle's language folders, and a key is looked up with a fallback. Parsing runs on
 * bytes built in memory, some by helpers that write UTF-16 and binary property lists. Loading runs
 * on folders in a test environment, with the wanted languages passed in or taken from the locale
 * variables. Those variables belong to the whole process, so tests that change them hold a
 * LocaleVariables object, which restores them. The last tests read the shipped English and
 * Simplified Chinese tables.
 */
#include "platform/string_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/text_keys.h"
#include "platform/log.h"
#include "platform/property_list.h"
#include "support/test_environment.h"

namespace bx::platform {
namespace {

using Entries = std::map<std::string, std::string>;

// UTF-16 bytes with a byte-order mark, as a text editor saves them.
std::string utf16WithBom(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // A character beyond U+FFFF is already two units here, so writing unit by unit keeps the pair
    // in order: U+1F600 is D83D DE00, in little-endian bytes 3D D8 00 DE.
    for (char16_t unit : text) {
        char high = static_cast<char>(unit >> 8);
        char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// A binary property list of one dictionary entry, its value given as an encoded object
// (marker byte and payload), for values libplist's own writer does not produce.
std::string binaryListOfOneEntry(const std::string& key, const std::string& valueObject) {
    std::string list = "bplist00";
    std::string offsets;
    // The offset is noted before the object is appended, so it points at the marker byte. Offsets
    // take one byte each, so the list must stay below 256 bytes. After the 8-byte header the
    // dictionary sits at 8 and the key at 11; a key "n" takes two bytes, which puts the value at
    // 13.
    auto add = [&](const std::string& object) {
        offsets += static_cast<char>(list.size());
        list += object;
    };
    add("\xD1\x01\x02");  // a dictionary of one entry: key object 1, value object 2
    // The low half of the marker is the length, so "n" gives 0x51. Keys must be ASCII and at most
    // 14 bytes long, because a low half of F means that the length follows separately.
    add(static_cast<char>(0x50 | key.size()) + key);
    add(valueObject);
    const auto offsetTable = static_cast<char>(list.size());
    list += offsets;
    // The trailer is 32 bytes of big-endian fields, hence the runs of zeros before each small
    // number. They are built with a count because a literal passed as a C string would end at its
    // first NUL.
    list += std::string(6, '\0') + "\x01\x01";                     // offset and reference sizes
    list += std::string(7, '\0') + "\x03" + std::string(8, '\0');  // three objects, top is 0
    list += std::string(7, '\0') + offsetTable;
    return list;
}

std::string binaryStringTable() {
    // The dictionary takes over the nodes put into it, so freeing the root frees them too.
    std::unique_ptr<void, decltype(&plist_free)> dict(plist_new_dict(), &plist_free);
    plist_dict_set_item(dict.get(), "Title", plist_new_string("打印"));
    // An entry that is not a string, which the parser is expected to leave out.
    plist_dict_set_item(dict.get(), "Flag", plist_new_bool(1));
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict.get(), &data, &length);
    // Copied by length, since binary data holds NUL bytes; the buffer belongs to libplist and has
    // to go back through its own free function.
    std::string bytes(data, length);
    plist_to_bin_free(data);
    return bytes;
}

// Only Title has a string value, so a reader that kept Count or List would fail the comparison.
// The malformed cases cut this text at 150 bytes, which falls inside the opening plist tag, so
// changing the header moves that cut.
const std::string kXmlStringTable =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"><dict>\n"
    "  <key>Title</key><string>Bl\xC3\xA5</string>\n"
    "  <key>Count</key><integer>3</integer>\n"
    "  <key>List</key><array><string>x</string></array>\n"
    "</dict></plist>\n";

// Forms real tables and lists use and the platform's readers accept; getting one wrong loses a
// whole table or gives a wrong value.
TEST(ReadAsThePlatformReads, FormsOnceRejectedOrMisread) {
    using Reader = std::optional<Entries> (*)(std::string_view);
    const Reader table = &StringTable::parse;
    // A lambda without captures converts to the plain function pointer, so both readers fit in one
    // table of cases.
    const Reader list = [](std::string_view bytes) { return parseStringDictionary(bytes); };
    // The low half of the marker is a power of two: 4 means 16 bytes. The upper eight are zero and
    // the lower eight all ones, which is 2^64 - 1 and not -1.
    const std::string sixteenByteMax = "\x14" + std::string(8, '\0') + std::string(8, '\xFF');
    // Here the 3 means 8 bytes, and an integer of that width is signed, so all ones is -1.
    const std::string eightByteAllOnes = "\x13" + std::string(8, '\xFF');
    // In the octal row \101 is A, \061 is the digit 1 and the next 1 is plain text, because an
    // escape stops after three digits. \7 is the bell, \341 is Æ in NeXTSTEP encoding, and \376
    // has no character there, so U+FFFD is expected.
    struct Case {
        const char* name;
        Reader reader;
        std::string bytes;
        Entries expected;
    } cases[] = {
        {"table as an XML list; its strings only", table, kXmlStringTable, {{"Title", "Blå"}}},
        {"table as an XML list in UTF-16",
         table,
         utf16WithBom(u"<plist version=\"1.0\"><dict><key>k</key><string>\u6253</string>"
                      u"</dict></plist>",
                      true),
         {{"k", "打"}}},
        {"table as a binary list; its strings only",
         table,
         binaryStringTable(),
         {{"Title", "打印"}}},
        {"unicode escapes of one to four digits",
         table,
         R"("k" = "Bl\ue5"; "m" = "\U41\U4e2D\u00E9x";)",
         {{"k", "Blå"}, {"m", "A中éx"}}},
        {"entries inside braces",
         table,
         "/* c */ {\n  \"a\" = \"b\";\n  c = d; // e\n}\n// end",
         {{"a", "b"}, {"c", "d"}}},
        {"empty braces", table, "{ }", {}},
        {"key alone stands for itself",
         table,
         "\"OK\";\nCancel;\n\"Save\" = \"Sichern\";",
         {{"OK", "OK"}, {"Cancel", "Cancel"}, {"Save", "Sichern"}}},
        {"single-quoted strings",
         table,
         R"('k' = 'say "hi" \'now\''; "q" = "it's";)",
         {{"k", "say \"hi\" 'now'"}, {"q", "it's"}}},
        {"octal escapes, at most three digits, NeXTSTEP above 127",
         table,
         R"("k" = "\101\0611\7|\341\376";)",
         {{"k", "A11\a|Æ\xEF\xBF\xBD"}}},
        {"line comment ends at a lone CR",
         table,
         "// note\r\"a\" = \"b\"; // tail\r\"c\" = \"d\";\r",
         {{"a", "b"}, {"c", "d"}}},
        {"unclosed block comment at the very end",
         table,
         "\"a\" = \"b\";\n/* \"c\" = \"d\";",
         {{"a", "b"}}},
        {"16-byte integer (binary)",
         list,
         binaryListOfOneEntry("n", sixteenByteMax),
         {{"n", "18446744073709551615"}}},
        {"8-byte negative integer (binary)",
         list,
         binaryListOfOneEntry("n", eightByteAllOnes),
         {{"n", "-1"}}},
        {"integers beyond 63 bits and at the ends of 64 (XML)",
         list,
         "<plist version=\"1.0\"><dict>"
         "<key>max</key><integer>18446744073709551615</integer>"
         "<key>top</key><integer>9223372036854775808</integer>"
         "<key>int</key><integer>9223372036854775807</integer>"
         "<key>min</key><integer>-9223372036854775808</integer>"
         "</dict></plist>",
         {{"max", "18446744073709551615"},
          {"top", "9223372036854775808"},
          {"int", "9223372036854775807"},
          {"min", "-9223372036854775808"}}},
    };
    for (const auto& c : cases) {
        // Comparing optionals keeps a refused file apart from an empty table: "{ }" must give a
        // table without entries, not nullopt.
        EXPECT_EQ(c.reader(c.bytes), std::optional<Entries>(c.expected)) << c.name;
    }
}

TEST(StringTableParse, WellFormedFiles) {
    // The pair \UD83D\UDE00 joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, while a lone half
    // written as an escape becomes U+FFFD and the rest still reads. Repeated keys are settled
    // before values that are not strings are dropped: "k" as a string and then as an array leaves
    // no entry at all, not the earlier "1".
    struct Case {
        const char* name;
        std::string bytes;
        Entries expected;
    } cases[] = {
        {"empty file", "", {}},
        {"only comments and space", "/* nothing */\n// here\n\t \r\n", {}},
        {"quoted entries", "\"a\" = \"one\";\n\"b\"=\"two\";", {{"a", "one"}, {"b", "two"}}},
        {"utf-8 bom", "\xEF\xBB\xBF\"a\" = \"x\";", {{"a", "x"}}},
        {"utf-8 text kept as is", "\"t\" = \"打印机 ✓\";", {{"t", "打印机 ✓"}}},
        {"comments between every token",
         "/* a */ \"k\" /* b */ = // c\n \"v\" /* d */ ; // e",
         {{"k", "v"}}},
        {"comment markers inside a string are text",
         "\"k\" = \"/* no */ // no\";",
         {{"k", "/* no */ // no"}}},
        {"unquoted key and value",
         "Key_1.a$b:c/d-e = value-2/x.y;\n",
         {{"Key_1.a$b:c/d-e", "value-2/x.y"}}},
        {"unquoted value with a double slash", "url = http://host/p;", {{"url", "http://host/p"}}},
        {"simple escapes", R"("k" = "q\"b\\c\nd\te\rf\'g";)", {{"k", "q\"b\\c\nd\te\rf'g"}}},
        {"unicode escapes", R"("k" = "\U00e9\u4E2D\U0041";)", {{"k", "é中A"}}},
        {"surrogate pair escape", R"("k" = "\UD83D\UDE00!";)", {{"k", "\xF0\x9F\x98\x80!"}}},
        {"lone surrogate escape",
         R"("k" = "\UD83Dx\UDE00";)",
         {{"k", "\xEF\xBF\xBDx\xEF\xBF\xBD"}}},
        {"empty key and value", "\"\" = \"\";", {{"", ""}}},
        {"repeated key: last wins", "\"k\" = \"1\"; \"k\" = \"2\";", {{"k", "2"}}},
        {"values that are not strings are left out",
         "\"d\" = { \"x\" = (1, <0a 0B>, {}, ); y; }; \"a\" = (); \"b\" = <>; \"s\" = \"t\";",
         {{"s", "t"}}},
        {"a later value that is left out wins", "\"k\" = \"1\"; \"k\" = (\"2\");", {}},
        {"xml list after a utf-8 bom", "\xEF\xBB\xBF" + kXmlStringTable, {{"Title", "Blå"}}},
        {"utf-16 le with bom",
         utf16WithBom(u"/* c */\n\"a\" = \"\u6253\u5370\";\n\"b\" = \"\U0001F600\";", false),
         {{"a", "打印"}, {"b", "\xF0\x9F\x98\x80"}}},
        {"utf-16 be with bom",
         utf16WithBom(u"\"a\" = \"\u6253\u5370\\n\"; // end", true),
         {{"a", "打印\n"}}},
    };
    for (const auto& c : cases) {
        auto parsed = StringTable::parse(c.bytes);
        // Ends the test at the first refused file, because the next line dereferences the result.
        ASSERT_TRUE(parsed.has_value()) << c.name;
        EXPECT_EQ(*parsed, c.expected) << c.name;
    }
}

TEST(StringTableParse, MalformedFilesReadAsNothing) {
    // One fault refuses the whole file, even when complete entries stand before it, as in the row
    // with text after the closing brace. The last semicolon is required too. The row of 100000
    // open brackets needs a limit on nesting, since a parser that recursed for each one could run
    // out of stack.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"unterminated string", "\"a\" = \"one;"},
        {"unterminated key", "\"a"},
        {"missing semicolon", "\"a\" = \"one\"\n\"b\" = \"two\";"},
        {"missing semicolon at the end", "\"a\" = \"one\""},
        {"missing equals", "\"a\" \"one\";"},
        {"key without a value", "\"a\" = ;"},
        {"key alone without a semicolon", "\"a\""},
        {"comment left open swallows the value", "\"a\" = /* \"one\";"},
        {"backslash at the end", "\"a\" = \"one\\"},
        {"unicode escape without a digit", R"("a" = "\Ux";)"},
        {"quotes of two kinds", "\"a' = \"b\";"},
        {"character outside the unquoted set", "a = b+c;"},
        {"braces never closed", "{ \"a\" = \"b\";"},
        {"missing semicolon before the closing brace", "{ \"a\" = \"b\" }"},
        {"text after the closing brace", "{ \"a\" = \"b\"; } \"c\" = \"d\";"},
        {"closing brace without an opening one", "\"a\" = \"b\"; }"},
        {"array at the top", "( \"a\", \"b\" )"},
        {"array never closed", "\"a\" = (\"b\", \"c\";"},
        {"array without commas", "\"a\" = (\"b\" \"c\");"},
        {"data of an odd number of digits", "\"a\" = <abc>;"},
        {"data with a character that is not hex", "\"a\" = <ag>;"},
        {"nesting without end", "\"a\" = " + std::string(100000, '(')},
        {"xml list with an array at the top",
         "<plist version=\"1.0\"><array><string>a</string></array></plist>"},
        {"xml list cut off", kXmlStringTable.substr(0, 150)},
        {"binary list cut off", binaryStringTable().substr(0, 30)},
        {"invalid utf-8", "\"a\" = \"\xC3\x28\";"},
        {"overlong utf-8", "\"a\" = \"\xC0\xAF\";"},
        {"utf-16 of odd length", utf16WithBom(u"\"a\" = \"b\";", false) + "x"},
        {"utf-16 unpaired high surrogate",
         utf16WithBom(u"\"a\" = \"", false) + "\x3D\xD8" + utf16WithBom(u"\";", false).substr(2)},
        {"utf-16 unpaired low surrogate",
         utf16WithBom(u"\"a\" = \"", true) + "\xDE\x00" + utf16WithBom(u"\";", true).substr(2)},
        {"binary garbage", std::string("\x00\x01\x02\xFF\xFE", 5)},
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining rows run after a failure, and nothing here dereferences the
        // result.
        EXPECT_EQ(StringTable::parse(c.bytes), std::nullopt) << c.name;
    }
}

TEST(StringTable, LocalizedStringAnswersEntryValueOrKey) {
    StringTable table({{"Known", "Text"}, {"Empty", ""}}, "en");
    EXPECT_EQ(table.localizedString("Known"), "Text");
    EXPECT_EQ(table.localizedString("Known", "fallback"), "Text");
    EXPECT_EQ(table.localizedString("Empty", "fallback"), "");  // an empty entry is an entry
    EXPECT_EQ(table.localizedString("Missing", "fallback"), "fallback");
    // An empty fallback counts as none, so the key itself comes back. The tests of the shipped
    // tables use this to notice a missing entry.
    EXPECT_EQ(table.localizedString("Missing", ""), "Missing");
    // A table built without entries still answers, with the key.
    EXPECT_EQ(StringTable().localizedString("TitleUIIstall"), "TitleUIIstall");
}

// GoogleTest builds a new fixture object for each test, so a test has to add the tables it needs
// itself.
class StringTableLoad : public ::testing::Test {
  protected:
    // A table whose only entry names its own folder, so the test sees which one was read.
    void addTable(const std::string& language) {
        // The semicolon at the end matters: without it the table would be malformed and read as
        // empty.
        test::writeFile(env.resourcesPath() / (language + ".lproj") / "Localizable.strings",
                        "\"Which\" = \"" + language + "\";");
    }
    // The folders are looked at again on each call, so a test may remove one between two loads and
    // see the choice change.
    StringTable load(const std::vector<std::string>& preferred) const {
        return StringTable::load(env.environment().bundle, preferred);
    }
    test::TestEnvironment env;
};

TEST_F(StringTableLoad, ChoosesTheFirstPreferredLanguageTheBundleHas) {
    // "Base" is present but no row expects it: while an English folder exists, English is the
    // fallback.
    for (const char* language : {"en", "de", "zh-Hans", "zh-Hant", "pt-BR", "Base"}) {
        addTable(language);
    }
    // A preference is worked through fully before the next one is tried. {"zh-HK", "de"} gives
    // zh-Hant, because the region maps to the Traditional script, although de would match exactly.
    // {"pt-PT", "de"} gives de, because another region's folder, pt-BR, is no substitute.
    struct Case {
        std::vector<std::string> preferred;
        const char* expected;
    } cases[] = {
        {{"de"}, "de"},
        {{"de-AT"}, "de"},           // base language of a regional variant
        {{"de_AT"}, "de"},           // POSIX spelling
        {{"fr", "de"}, "de"},        // the first one the bundle has
        {{"pt-BR", "de"}, "pt-BR"},  // exact before base
        {{"pt-PT", "de"}, "de"},     // no "pt" folder: next language
        {{"zh-Hans"}, "zh-Hans"},
        {{"zh"}, "zh-Hans"},  // "zh" alone means Simplified
        {{"zh-CN"}, "zh-Hans"},
        {{"zh-Hant"}, "zh-Hant"},
        {{"zh-TW"}, "zh-Hant"},
        {{"zh-HK", "de"}, "zh-Hant"},
        {{"zh-Hans-CN"}, "zh-Hans"},  // macOS's list names script and region
        {{"zh-Hant-TW", "de"}, "zh-Hant"},
        {{"en-GB", "de"}, "en"},
        {{"fr"}, "en"},  // English when none matches
        {{}, "en"},
        {{"../de.lproj/..", "x/y"}, "en"},  // not a language name: never a path
    };
    for (const auto& c : cases) {
        auto table = load(c.preferred);
        // language() tells which folder was chosen and "Which" tells whose file was read; checking
        // both catches a table labelled with one language and filled from another.
        EXPECT_EQ(table.language(), c.expected) << ::testing::PrintToString(c.preferred);
        EXPECT_EQ(table.localizedString("Which"), c.expected)
            << ::testing::PrintToString(c.preferred);
    }
}

TEST_F(StringTableLoad, TraditionalChineseNeverFallsToSimplified) {
    addTable("zh-Hans");
    addTable("zh");
    addTable("en");
    EXPECT_EQ(load({"zh-Hant"}).language(), "en");
    // Shortening zh-Hant-HK step by step would end at "zh", which exists here and holds Simplified
    // text, so English has to win instead.
    EXPECT_EQ(load({"zh-TW", "zh-Hant-HK"}).language(), "en");
    EXPECT_EQ(load({"zh-Hans"}).language(), "zh-Hans");
    // With zh-Hans gone, "zh" is the one Simplified folder left; while both were there, zh-Hans
    // came first.
    std::filesystem::remove_all(env.resourcesPath() / "zh-Hans.lproj");
    EXPECT_EQ(load({"zh-Hans"}).language(), "zh");  // the old name of the Simplified folder
}

TEST_F(StringTableLoad, FallsBackToBaseThenToNoTable) {
    addTable("Base");
    // Base is reached because there is neither a French nor an English folder.
    EXPECT_EQ(load({"fr"}).language(), "Base");
    std::filesystem::remove_all(env.resourcesPath() / "Base.lproj");
    // With no folder left, load still returns a table, an empty one whose lookups give the key or
    // the fallback.
    auto none = load({"fr"});
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.localizedString("TitleUISave", ""), "TitleUISave");
}

TEST_F(StringTableLoad, MalformedTableIsEmptyAndLogged) {
    addTable("en");
    // The missing semicolon makes the file malformed.
    test::writeFile(env.resourcesPath() / "de.lproj" / "Localizable.strings", "\"a\" = \"b\"");
    // Has to exist before the load, or the error line would be written before anything captures
    // it.
    LogCapture log;
    auto table = load({"de"});
    EXPECT_EQ(table.language(), "de");  // chosen by existence, not by content
    EXPECT_EQ(table.size(), 0u);
    // The English table does hold "Which", so getting the key back shows that a broken table is
    // not topped up from another language.
    EXPECT_EQ(table.localizedString("Which", ""), "Which");
    EXPECT_EQ(log.count("[ERROR] Cannot read the string table"), 1u);
}

TEST_F(StringTableLoad, OtherTableNames) {
    test::writeFile(env.resourcesPath() / "en.lproj" / "Help.strings", "\"k\" = \"help\";");
    // The third argument is the file's name without ".strings"; when it is left out, Localizable
    // is read.
    EXPECT_EQ(StringTable::load(env.environment().bundle, {"en"}, "Help").localizedString("k"),
              "help");
    EXPECT_EQ(load({"en"}).size(), 0u);  // no Localizable.strings
}

// Sets the locale variables for one test and puts the old values back afterwards.
class LocaleVariables {
  public:
    // The order is shared: saved_ and the values in set() are matched to these names by index, so
    // a change here must be made in set() as well.
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    LocaleVariables() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // Copied into a string because the pointer from getenv may stop being valid once the
            // variable is changed. An unset variable is stored as nullopt, which keeps it apart
            // from one set to empty text.
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests in the process get the
    // old values back.
    ~LocaleVariables() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            // A variable that was unset is removed again, not left behind as an empty one.
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    // Empty means unset.
    void set(const std::string& language, const std::string& all, const std::string& messages,
             const std::string& lang) {
        // Same order as kNames. All four are written on each call, so nothing remains from the
        // call before.
        const std::string* values[] = {&language, &all, &messages, &lang};
        for (std::size_t i = 0; i < 4; ++i) {
            if (values[i]->empty())
                unsetenv(kNames[i]);
            else
                setenv(kNames[i], values[i]->c_str(), 1);
        }
    }

  private:
    std::vector<std::optional<std::string>> saved_;
};

TEST(PreferredLanguages, FromTheLocaleVariables) {
    using V = std::vector<std::string>;
    // Results follow LANGUAGE, LC_ALL, LC_MESSAGES, LANG. In "fr_FR:de::zh_TW" the empty item is
    // skipped, fr_FR gives fr-FR and then fr, and zh_TW gives zh-Hant without a bare zh, which
    // would mean Simplified. With LC_ALL=C and LANG=de_DE, LANGUAGE=fr is ignored, since LC_ALL
    // decides the messages locale, yet LANG still adds de-DE and de. "en" stands in only when the
    // list would be empty: the last row gives just de.
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        V expected;
    } cases[] = {
        {"", "", "", "", V{"en"}},
        {"", "", "", "C", V{"en"}},
        {"", "", "", "C.UTF-8", V{"en"}},
        {"", "", "", "POSIX", V{"en"}},
        {"", "", "", "zh_CN.UTF-8", V{"zh-Hans"}},
        {"", "", "", "zh_SG", V{"zh-Hans"}},
        {"", "", "", "zh", V{"zh-Hans"}},
        {"", "", "", "zh_Hans", V{"zh-Hans"}},
        {"", "", "", "zh_TW.Big5", V{"zh-Hant"}},
        {"", "", "", "zh_HK.UTF-8", V{"zh-Hant"}},
        {"", "", "", "zh_MO", V{"zh-Hant"}},
        {"", "", "", "de_DE.UTF-8@euro", V{"de-DE", "de"}},
        {"", "", "", "sr_RS@latin", V{"sr-RS", "sr"}},
        {"", "", "", "fr", V{"fr"}},
        {"", "", "ja_JP.UTF-8", "en_US.UTF-8", V{"ja-JP", "ja", "en-US", "en"}},
        {"", "de_DE.UTF-8", "ja_JP", "en_US", V{"de-DE", "de", "ja-JP", "ja", "en-US", "en"}},
        {"fr_FR:de::zh_TW", "", "", "en_US.UTF-8",
         V{"fr-FR", "fr", "de", "zh-Hant", "en-US", "en"}},
        {"zh_CN:en", "", "", "zh_CN.UTF-8", V{"zh-Hans", "en"}},  // no repeats
        // LANGUAGE is ignored while the messages locale is C, as gettext does.
        {"fr", "", "", "", V{"en"}},
        {"fr", "", "", "C.UTF-8", V{"en"}},
        {"fr", "C", "", "de_DE", V{"de-DE", "de"}},
        // Not a locale name: nothing of it reaches a path.
        {"../../etc:de", "", "", "en_US/../x", V{"de"}},
    };
    // One object serves all rows, so the original values are saved once, before the first change.
    LocaleVariables variables;
    for (const auto& c : cases) {
        variables.set(c.language, c.all, c.messages, c.lang);
        EXPECT_EQ(preferredLanguagesFromEnvironment(), c.expected)
            << "LANGUAGE=" << c.language << " LC_ALL=" << c.all << " LC_MESSAGES=" << c.messages
            << " LANG=" << c.lang;
    }
}

// The tables the programs ship: every text key, nothing else, nothing left empty.
TEST(ShippedStringTables, HoldEveryTextKey) {
    test::TestEnvironment env;
    env.copyResource("en.lproj");
    env.copyResource("zh-Hans.lproj");
    const std::set<std::string> allKeys(app::kAllTextKeys.begin(), app::kAllTextKeys.end());
    // The set drops repeats, so equal sizes mean that no key is listed twice.
    ASSERT_EQ(allKeys.size(), app::kAllTextKeys.size());

    struct Case {
        const char* language;
        const char* helpPicture1;
    } cases[] = {{"en", "HelpPage1"}, {"zh-Hans", "HelpPage1_zh"}};
    for (const auto& c : cases) {
        // Parsed directly first, because load() turns a malformed file into an empty table and
        // would hide the reason for the failure.
        auto bytes = test::readFile(env.resourcesPath() / (std::string(c.language) + ".lproj") /
                                    "Localizable.strings");
        auto entries = StringTable::parse(bytes);
        ASSERT_TRUE(entries.has_value()) << c.language;
        std::set<std::string> keys;
        for (const auto& [key, value] : *entries) {
            keys.insert(key);
            EXPECT_FALSE(value.empty()) << c.language << ": " << key;
        }
        // Comparing whole sets finds both a key the table lacks and one the program does not know.
        EXPECT_EQ(keys, allKeys) << c.language;

        auto table = StringTable::load(env.environment().bundle, {c.language});
        EXPECT_EQ(table.language(), c.language);
        // The picture's name differs between the languages, so this shows that the loaded text is
        // the right one and not just the label.
        EXPECT_EQ(table.localizedString(app::text::FileNameHelpPage1, ""), c.helpPicture1);
    }
}

// The keys the windows' layouts and the program's peers name: a table in either language must
// hold each of them, or the window shows the bare key, since the program loads one table and
// falls back to no other. kAllTextKeys is built from the same list the code uses, so this list
// is written out here on its own.
TEST(ShippedStringTables, HoldTheKeysTheWindowsAreBuiltOn) {
    const std::vector<std::string> windowKeys = {
        "TitleUISave",
        "TitleUIIstall",
        "TitlePrinterDescriptionName",
        "TitleServerIPAddress",
        "TitleServerPort",
        "TitleProxyIPAddress",
        "TitleProxyPort",
        "TitleProxyUser",
        "TitleProxyPasswd",
        "TitleUID",
        "TitleHelp",
        "TitleServerGroup",
        "TitleProxyGroup",
        "TitleServerUseHttps",
        "TitleProxyUseProxy",
        "TitleCheckButton",
        "TitleCancleButton",
        "TitleInstallButton",
        "TitleSaveButton",
        "WarnningTitleServerIP",
        "WarnningInforServerIP",
        "WarnningTitleServerPort",
        "WarnningInforServerPort",
        "WarnningTitleProxyPort",
        "WarnningInforProxyPort",
        "WarnningTitleUIDPort",
        "WarnningInforUIDPort",
        "SaveAlertTitle",
        "SaveAlertMsg",
        "SaveAlertButtonSave",
        "SaveAlertButtonUnSave",
        "ErrorTitle",
        "ErrorPleaseCheckSettings",
        "ErrorTitleConnectSuccess",
        "ErrorInforConnectSuccess",
        "InforInstallingDriver",
        "InforInstallSuccess",
        "InforInstallFail",
        "TitlButtonFinish",
        "TitleHelpPage1",
        "TitleHelpPage2",
        "TitleHelpPage3",
        "FileNameHelpPage1",
        "FileNameHelpPage2",
        "FileNameHelpPage3",
    };
    // Guards the hand-written list: a key entered twice, or one added or removed without changing
    // the number, stops the test here.
    ASSERT_EQ(std::set<std::string>(windowKeys.begin(), windowKeys.end()).size(), 45u);
    test::TestEnvironment env;
    env.copyResource("en.lproj");
    env.copyResource("zh-Hans.lproj");
    for (const char* language : {"en", "zh-Hans"}) {
        auto table = StringTable::load(env.environment().bundle, {language});
        // If the zh-Hans folder were missing, load() would fall back to English and the loop would
        // check the English table twice.
        ASSERT_EQ(table.language(), language);
        for (const auto& key : windowKeys) {
            EXPECT_NE(std::find(app::kAllTextKeys.begin(), app::kAllTextKeys.end(), key),
                      app::kAllTextKeys.end())
                << key;
            const std::string shown = table.localizedString(key, "");
            // With an empty fallback a missing key comes back as itself, so this finds missing
            // entries. It also refuses an entry whose text is the same as its key.
            EXPECT_NE(shown, key) << language << ": " << key;
            EXPECT_FALSE(shown.empty()) << language << ": " << key;
        }
    }
}

TEST(ShippedStringTables, ChosenFromAChineseLocale) {
    test::TestEnvironment env;
    env.copyResource("en.lproj");
    env.copyResource("zh-Hans.lproj");
    LocaleVariables variables;
    // Set before the load, because the preferred languages are read from the variables in that
    // call.
    variables.set("", "", "", "zh_CN.UTF-8");
    auto chinese = StringTable::load(env.environment().bundle, preferredLanguagesFromEnvironment());
    EXPECT_EQ(chinese.language(), "zh-Hans");
    // zh_TW asks for zh-Hant, which is not among the copied folders, so English is expected rather
    // than the Simplified table.
    variables.set("", "", "", "zh_TW.UTF-8");
    auto traditional =
        StringTable::load(env.environment().bundle, preferredLanguagesFromEnvironment());
    EXPECT_EQ(traditional.language(), "en");
    // Makes sure that the two tables really show different text for the same key.
    EXPECT_NE(chinese.localizedString(app::text::TitleUISave),
              traditional.localizedString(app::text::TitleUISave));
}

}  // namespace
}  // namespace bx::platform
