/*
 * Checks which launch arguments are dropped before the program's own options are judged, first on
 * the filter alone and then through runProgram with a recording function in place of the real
 * window. A process serial number goes by itself, while a name made of a single dash followed by a
 * capital or an underscore takes the next argument with it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unattended/command_line.h"
#include "unattended/program.h"

namespace bx::unattended {
namespace {

using Arguments = std::vector<std::string>;

TEST(LaunchArgumentsTest, WhatMacOSAddsIsDroppedAndOurOptionsStay) {
    struct Case {
        const char* name;
        Arguments given;
        Arguments kept;
    };
    const Case cases[] = {
        {"the Finder's process serial number", {"-psn_0_1234567"}, {}},
        {"Xcode's document revisions", {"-NSDocumentRevisionsDebugMode", "YES"}, {}},
        {"open --args with a language",
         {"-AppleLanguages", "(zh-Hans)", "--unattended"},
         {"--unattended"}},
        {"pairs around our options",
         {"--unattended", "-ApplePersistenceIgnoreState", "YES", "--config", "/tmp/p.plist",
          "-psn_0_99"},
         {"--unattended", "--config", "/tmp/p.plist"}},
        {"a system name as the last argument, without its value",
         {"--help", "-NSOpen"},
         {"--help"}},
        {"a name that begins with an underscore",
         {"-_NSSomething", "1", "--version"},
         {"--version"}},
        // Ours, or no system pair: left for the command line to judge.
        {"our short and long options",
         {"-h", "--version", "--config=/x"},
         {"-h", "--version", "--config=/x"}},
        {"a lower-case single-dash word", {"-unattended"}, {"-unattended"}},
        {"a dash and a capital with a character no name has", {"-A=B", "-A B"}, {"-A=B", "-A B"}},
        {"a lone dash", {"-"}, {"-"}},
        {"a value that looks like one of ours is the pair's", {"-AppleLocale", "--unattended"}, {}},
    };
    // A name takes its value unseen: for {"-AppleLocale", "--unattended"} both go and nothing is
    // left, although the second alone would be kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withoutSystemLaunchArguments(c.given), c.kept);
    }
}

// What the window was started with; a plain function, as the program hands it a pointer.
std::vector<std::string> windowArguments;
int recordWindow(int argc, char** argv, app::Edition) {
    windowArguments.assign(argv, argv + argc);
    return 0;
}

TEST(LaunchArgumentsTest, AProgramStartedByTheFinderOpensItsWindow) {
    // argv needs writable char pointers, which string literals do not give; these strings lend
    // their buffers and must outlive the call.
    std::string program = "bexomer-installer", psn = "-psn_0_1234567", language = "-AppleLanguages",
                value = "(zh-Hans)";
    char* argv[] = {program.data(), psn.data(), language.data(), value.data(), nullptr};
    windowArguments.clear();
    EXPECT_EQ(runProgram(4, argv, app::Edition::Installer, &recordWindow), 0);
    // The serial number goes alone. Had it taken a value, "-AppleLanguages" would have gone with
    // it and "(zh-Hans)" would be left here.
    EXPECT_EQ(windowArguments, Arguments{"bexomer-installer"});
}

}  // namespace
}  // namespace bx::unattended
