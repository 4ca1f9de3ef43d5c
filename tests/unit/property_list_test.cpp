/*
 * Tests reading property lists into string dictionaries and writing them back as XML files. The
 * reading tests build lists with libplist, serialize them as XML and binary, and damage some of
 * them, expecting either the full dictionary or nothing at all. The AtomicWrite fixture then
 * writes to a real folder and checks content, mode, ownership and leftovers, for refused targets
 * as well as for good ones. The last test writes while a second thread starts programs, to see
 * whether an open file leaks into them.
 */
#include "platform/property_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "support/processes.h"
#include "support/test_environment.h"

namespace bx::platform {
namespace {

// plist_free releases a node with everything below it, so just the root of a tree goes into a
// Plist. Nodes added to a dictionary or array belong to it and stay raw pointers; wrapping them
// too would free them twice.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// libplist allocates the text, so it is copied into the string first and then released with the
// library's own function.
std::string toXml(plist_t node) {
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &text, &length);
    std::string xml(text, length);
    plist_to_xml_free(text);
    return xml;
}

// The length must be passed on: binary lists contain zero bytes, at which a plain C string would
// end.
std::string toBinary(plist_t node) {
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &data, &length);
    std::string binary(data, length);
    plist_to_bin_free(data);
    return binary;
}

// A dictionary with a value of every kind.
Plist mixedDictionary() {
    Plist dict(plist_new_dict());
    plist_dict_set_item(dict.get(), "Text", plist_new_string("打印 <&> \"x\""));
    plist_dict_set_item(dict.get(), "Empty", plist_new_string(""));
    plist_dict_set_item(dict.get(), "Integer", plist_new_uint(42));
    // Stored as the 64-bit pattern of -7, which unsigned is 18446744073709551609; the reader has
    // to give back "-7".
    plist_dict_set_item(dict.get(), "Negative", plist_new_uint(static_cast<uint64_t>(-7)));
    plist_dict_set_item(dict.get(), "Real", plist_new_real(1.5));
    plist_dict_set_item(dict.get(), "On", plist_new_bool(1));
    plist_dict_set_item(dict.get(), "Off", plist_new_bool(0));
    plist_dict_set_item(dict.get(), "Date", plist_new_date(0, 0));
    plist_dict_set_item(dict.get(), "Data", plist_new_data("ab", 2));
    // Once set below, the array belongs to dict and is freed with it, and the same holds for
    // inner.
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("in array"));
    plist_dict_set_item(dict.get(), "Array", array);
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "Nested", plist_new_string("in dict"));
    plist_dict_set_item(dict.get(), "Dict", inner);
    return dict;
}

// Numbers and booleans turn into text by default, with true as "1" and false as "0". With
// NonStringValues::LeftOut they are dropped as well, while an empty string stays because it is
// still a string.
TEST(PropertyList, BinaryReadsLikeItsXmlTwinAndOtherKindsReadAsText) {
    auto dict = mixedDictionary();
    const StringDictionary expected = {
        {"Text", "打印 <&> \"x\""},
        {"Empty", ""},
        {"Integer", "42"},
        {"Negative", "-7"},
        {"Real", "1.5"},
        {"On", "1"},
        {"Off", "0"},
        // Date, data, array and dictionary values are left out.
    };
    auto fromXml = parseStringDictionary(toXml(dict.get()));
    auto fromBinary = parseStringDictionary(toBinary(dict.get()));
    ASSERT_TRUE(fromXml.has_value());
    ASSERT_TRUE(fromBinary.has_value());
    EXPECT_EQ(*fromXml, expected);
    EXPECT_EQ(*fromBinary, expected);

    // As a string table reads it: strings only.
    const StringDictionary stringsOnly = {{"Text", "打印 <&> \"x\""}, {"Empty", ""}};
    EXPECT_EQ(parseStringDictionary(toXml(dict.get()), NonStringValues::LeftOut), stringsOnly);
    EXPECT_EQ(parseStringDictionary(toBinary(dict.get()), NonStringValues::LeftOut), stringsOnly);
}

// Damaged bytes and a well-formed list with something other than a dictionary at the top give the
// same nullopt, not an empty dictionary.
TEST(PropertyList, BrokenOrForeignContentReadsAsNothing) {
    auto dict = mixedDictionary();
    const std::string xml = toXml(dict.get());
    const std::string binary = toBinary(dict.get());
    Plist array(plist_new_array());
    plist_array_append_item(array.get(), plist_new_string("a"));
    Plist string(plist_new_string("just text"));

    struct Case {
        const char* name;
        // A std::string rather than a C string, since the binary cases contain zero bytes; the
        // garbage case passes its length of 11 because its first byte is zero. The case without a
        // trailer drops the last 32 bytes, where a binary list keeps the offsets needed to find
        // its objects.
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", "this is not a property list"},
        {"binary garbage", std::string("\x00\xFF\x10\x80garbage", 11)},
        {"truncated xml", xml.substr(0, xml.size() / 2)},
        {"truncated binary", binary.substr(0, binary.size() / 2)},
        {"binary without its trailer", binary.substr(0, binary.size() - 32)},
        {"binary magic only", "bplist00"},
        {"xml array at the top", toXml(array.get())},
        {"binary array at the top", toBinary(array.get())},
        {"xml string at the top", toXml(string.get())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseStringDictionary(c.bytes), std::nullopt) << c.name;
    }
}

// A NUL inside a key or a string would abort the program inside libplist as soon as the text is
// read; such a list reads as nothing instead.
TEST(PropertyList, TextHoldingANulCharacterReadsAsNothing) {
    // Binary lists keep text that is not ASCII as UTF-16: write "打X" and turn the X into NUL.
    auto binaryWithNul = [](const char* key, const char* value) {
        Plist dict(plist_new_dict());
        plist_dict_set_item(dict.get(), key, plist_new_string(value));
        // A second, harmless entry: one bad string must reject the whole list, not just drop its
        // own entry.
        plist_dict_set_item(dict.get(), "UseProxy", plist_new_string("1"));
        std::string binary = toBinary(dict.get());
        // In big-endian UTF-16 the X is the bytes 00 58. Clearing the second gives 00 00, a NUL
        // character, without changing any length or offset in the list.
        const auto x = binary.find(std::string("\0X", 2));
        if (x == std::string::npos) return std::string();
        binary[x + 1] = '\0';
        return binary;
    };
    using namespace std::string_literals;
    struct Case {
        const char* name;
        // The s suffix on the XML literal takes its length from the literal itself; as a plain C
        // string the text would end at "a".
        std::string bytes;
    } cases[] = {
        {"binary, NUL in a key", binaryWithNul("打X", "v")},
        {"binary, NUL in a string", binaryWithNul("Password", "打X")},
        {"xml, NUL in a string",
         "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>Password</key><string>a\0b"s +
             "</string></dict></plist>\n"},
    };
    for (const auto& c : cases) {
        // binaryWithNul returns an empty string when it finds no X to change. Empty input also
        // reads as nothing, so without this check such a case would pass without testing a NUL.
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        EXPECT_EQ(parseStringDictionary(c.bytes), std::nullopt) << c.name;
    }
    // Without the NUL the same list reads.
    Plist dict(plist_new_dict());
    // Shows that the non-ASCII text is readable in itself, so the failures above come from the
    // NUL.
    plist_dict_set_item(dict.get(), "打X", plist_new_string("打X"));
    EXPECT_EQ(parseStringDictionary(toBinary(dict.get())), (StringDictionary{{"打X", "打X"}}));
}

TEST(PropertyList, FilesThatCannotBeReadReadAsNothing) {
    test::TestEnvironment env;
    const auto dir = env.root();
    test::writeFile(dir / "empty.plist", "");
    test::writeFile(dir / "garbage.plist", "<plist><dict><key>a</key>");
    // A folder can be opened for reading on POSIX systems and fails at the read, a different path
    // from the missing file.
    std::filesystem::create_directories(dir / "folder.plist");
    EXPECT_EQ(readStringDictionary(dir / "missing.plist"), std::nullopt);
    EXPECT_EQ(readStringDictionary(dir / "empty.plist"), std::nullopt);
    EXPECT_EQ(readStringDictionary(dir / "garbage.plist"), std::nullopt);
    EXPECT_EQ(readStringDictionary(dir / "folder.plist"), std::nullopt);

    // The counterpart that must succeed, so the failures above are not simply a reader that
    // rejects everything.
    test::writeFile(dir / "good.plist", toXmlPropertyList({{"UseProxy", "1"}}));
    EXPECT_EQ(readStringDictionary(dir / "good.plist"), (StringDictionary{{"UseProxy", "1"}}));
}

// The values carry what XML could spoil: markup characters, the sequence ]]>, outer spaces, line
// breaks, an empty string and characters beyond 16 bits.
TEST(PropertyList, WrittenXmlRoundTripsInOrder) {
    const OrderedStringDictionary entries = {
        {"ServerName", "print.example.com"},
        {"Password", "p<a>s&s\"w'o]]>rd"},
        {"PrinterDescription", "打印机 ✓ \U0001F5A8"},
        {"Spaces", "  both ends  "},
        {"Lines", "one\ntwo\ttab"},
        {"Empty", ""},
        {"A & <key>", "key with XML characters"},
    };
    const std::string xml = toXmlPropertyList(entries);
    EXPECT_NE(xml.find("<!DOCTYPE plist"), std::string::npos);
    EXPECT_EQ(xml.find("p<a>"), std::string::npos) << "markup characters must be escaped";

    auto read = parseStringDictionary(xml);
    ASSERT_TRUE(read.has_value());
    // This comparison ignores the order of the entries, which is why the positions in the text are
    // checked separately below.
    EXPECT_EQ(*read, StringDictionary(entries.begin(), entries.end()));

    // Keys appear in the order given, so the written file reads like the form.
    std::size_t last = 0;
    // Each key must be found after the one before it. Starting from 0 works because the XML header
    // stands before the first key.
    for (const char* key : {"ServerName", "Password", "PrinterDescription", "Spaces"}) {
        auto at = xml.find(std::string("<key>") + key + "</key>");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
}

// Shared target, entries and checks for the writer's tests. The "write" folder has to exist
// beforehand: the first test writes into it without creating it, and a missing parent makes the
// write fail.
class AtomicWrite : public ::testing::Test {
  protected:
    std::filesystem::path target() const {
        return env.root() / "write" / "com.selbo.Bexomer.plist";
    }
    static unsigned modeOf(const std::filesystem::path& path) {
        struct stat info {};
        // lstat describes a link itself instead of the file it leads to. The mask below drops the
        // file type and keeps the permission bits.
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // Only the named files: a refused or failed write leaves no temporary file behind.
    void expectFolderHolds(std::set<std::string> names) const {
        // A set, because a directory iterator gives its entries in no particular order.
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(target().parent_path())) {
            found.insert(entry.path().filename().string());
        }
        EXPECT_EQ(found, names);
    }
    const OrderedStringDictionary entries = {{"ServerName", "new"}, {"UID", "123"}};
    test::TestEnvironment env;
};

TEST_F(AtomicWrite, CreatesOrReplacesWithMode0600) {
    // With a mask of 0 nothing is taken away from the requested mode, so 0600 can come just from
    // the writer. The mask belongs to the whole process, so it is restored before the first check
    // that could leave the test.
    const mode_t oldMask = umask(0);  // the mode must not depend on the caller's umask
    auto created = writeXmlPropertyListAtomically(target(), entries);
    umask(oldMask);
    ASSERT_TRUE(created.ok) << created.error;
    EXPECT_EQ(modeOf(target()), 0600u);
    EXPECT_EQ(readStringDictionary(target()),
              (StringDictionary{{"ServerName", "new"}, {"UID", "123"}}));

    test::writeFile(target(), "old");
    // The replacement must not inherit the old file's wider mode: 0644 has to become 0600.
    ASSERT_EQ(chmod(target().c_str(), 0644), 0);
    auto replaced = writeXmlPropertyListAtomically(target(), {{"UID", "9"}});
    ASSERT_TRUE(replaced.ok) << replaced.error;
    EXPECT_EQ(modeOf(target()), 0600u);
    EXPECT_EQ(readStringDictionary(target()), (StringDictionary{{"UID", "9"}}));
    expectFolderHolds({"com.selbo.Bexomer.plist"});
}

// Writing through the link would change the victim, and renaming over it would destroy the link;
// the checks below cover both.
TEST_F(AtomicWrite, RefusesASymbolicLinkAndLeavesBothUnchanged) {
    const auto victim = env.root() / "victim.plist";
    test::writeFile(victim, "victim content");
    std::filesystem::create_symlink(victim, target());

    auto result = writeXmlPropertyListAtomically(target(), entries);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(target()));
    EXPECT_EQ(std::filesystem::read_symlink(target()), victim);
    EXPECT_EQ(test::readFile(victim), "victim content");
    expectFolderHolds({"com.selbo.Bexomer.plist"});
}

TEST_F(AtomicWrite, RefusesAFileOfAnotherUserAndLeavesItUnchanged) {
    // Root passes ordinary permission checks, so a refusal here has to come from the file's owner
    // and not from a denied write.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    test::writeFile(target(), "theirs");
    ASSERT_EQ(chmod(target().c_str(), 0644), 0);
    ASSERT_EQ(chown(target().c_str(), 65534, 65534), 0);

    auto result = writeXmlPropertyListAtomically(target(), entries);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(test::readFile(target()), "theirs");
    struct stat info {};
    ASSERT_EQ(lstat(target().c_str(), &info), 0);
    // Owner and mode are checked too, since a replaced file would carry the writer's own.
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    expectFolderHolds({"com.selbo.Bexomer.plist"});
}

TEST_F(AtomicWrite, FailsForAFolderOrAMissingDirectory) {
    // Makes the target path itself a folder, not just its parent.
    std::filesystem::create_directories(target());
    EXPECT_FALSE(writeXmlPropertyListAtomically(target(), entries).ok);
    EXPECT_TRUE(std::filesystem::is_directory(target()));

    // The writer must report missing parents and not create them.
    auto missing = writeXmlPropertyListAtomically(env.root() / "no" / "such" / "x.plist", entries);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
}

TEST_F(AtomicWrite, ProgramsStartedMeanwhileDoNotInheritTheFile) {
    // The install runs its scripts from a thread of its own while the window may save: every
    // program started meanwhile lists the files it was given, and none may be ours. A large
    // value keeps the file open long enough for many programs to start.
    const OrderedStringDictionary large = {{"Value", std::string(4 << 20, 'x')}};
    const std::string folder = target().parent_path().string();
    // /dev/fd/ names the files behind the descriptors on Linux (it leads to /proc/self/fd); a
    // system whose /dev/fd does not cannot show the fault this way.
    {
        const std::filesystem::path witness = target().parent_path() / "witness";
        // Opened without O_CLOEXEC on purpose, so that the child inherits it. If the listing does
        // not show this file, the test could not detect a leak either and is skipped.
        const int kept = open(witness.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(kept, 0);
        auto listing = test::runInTestEnvironment({"/bin/ls", "-l", "/dev/fd/"});
        // Must be closed before the real run: the witness lies in the watched folder, and every
        // later listing would otherwise report it as a leak.
        close(kept);
        std::filesystem::remove(witness);
        if (listing.standardOutput.find(witness.string()) == std::string::npos) {
            GTEST_SKIP() << "/dev/fd/ does not name the files here: " << listing.standardOutput;
        }
    }
    std::atomic<bool> done = false;
    std::atomic<int> started = 0;
    std::string inherited;  // the starter's until it has been joined
    std::atomic<bool> found = false;
    std::thread starter([&] {
        while (!done) {
            auto run = test::runInTestEnvironment({"/bin/ls", "-l", "/dev/fd/"});
            ++started;
            // Searches for the folder rather than the target's name, so that a temporary file
            // beside the target is caught under any name.
            if (run.standardOutput.find(folder) != std::string::npos) {
                // Stored before found is set, and read by the main thread after the join, so the
                // plain string needs no lock.
                inherited = run.standardOutput;
                found = true;
                return;
            }
        }
    });
    // Kept for a check after the join: a fatal assertion in the loop would return with the thread
    // still joinable, and its destructor would end the program.
    bool written = true;
    for (int i = 0; i < 12 && written && !found; ++i) {
        written = writeXmlPropertyListAtomically(target(), large).ok;
    }
    // Has to come before the join, because the starter loops until it sees done or finds a leak.
    done = true;
    starter.join();
    EXPECT_TRUE(written);
    // Without at least one started program, the empty result below would prove nothing.
    EXPECT_GT(started.load(), 0);
    // Comparing the text rather than the flag prints the offending listing on failure.
    EXPECT_EQ(inherited, "");
}

}  // namespace
}  // namespace bx::platform
