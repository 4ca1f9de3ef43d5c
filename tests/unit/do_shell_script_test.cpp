/*
 * Checks the quoting that carries arguments through a shell command line and through the one-line
 * AppleScript source wrapped around it. A shared list of awkward words goes through quoting,
 * building the source, parsing it back and a real /bin/sh, and must come out byte for byte the
 * same. The two parsers are also held to their strict side: text that the program's own writers
 * would not produce must yield nothing. A last test fixes the one-line form in which script errors
 * are described.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/do_shell_script.h"
#include "support/processes.h"

namespace bx::platform {
namespace {

// Words that a shell would split, expand or run if they were not quoted right.
const std::vector<std::string> kAwkwardWords = {
    "",
    "plain",
    "two words",
    "it's",
    "say \"hi\"",
    "$HOME",
    "${PATH}",
    "$(id)",
    "`id`",
    "back\\slash",
    "trailing\\",
    "line\nbreak",
    "tab\there",
    "cr\rhere",
    "'; echo injected; '",
    "\"; echo injected; \"",
    "\\'",
    "'\\''",
    "*",
    "~",
    "a;b|c&d>e",
    "-n",
    "!$",
    "\xe5\x8a\x9e\xe5\x85\xac",
};

// Each NUL ends a word, so empty words are kept: a lone NUL followed by "plain" and another NUL
// gives "" and "plain". Text after the last NUL is dropped, which makes a cut-off output differ
// from the expected list.
std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

TEST(ShellQuoting, EveryWordReachesTheShellAsOneUnchangedArgument) {
    // The whole way a script argument goes: quoted for the shell, carried in the string literal
    // of the script source, parsed back out of it and run by /bin/sh.
    std::string commandLine = "printf '%s\\0'";
    // The shell's printf repeats its format for each argument, so every word is printed followed
    // by a NUL. NUL is the one byte an argument cannot contain, which keeps words holding line
    // breaks or spaces distinguishable in the output.
    for (const auto& word : kAwkwardWords) commandLine += " " + quotedForShell(word);
    const std::string source = doShellScriptSource({commandLine, true});
    EXPECT_EQ(source.find('\n'), std::string::npos) << "the source must stay on one line";

    auto parsed = parseDoShellScriptSource(source);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->commandLine, commandLine);
    EXPECT_TRUE(parsed->withAdministratorPrivileges);

    // Runs the command line that came back from the parser, not the one built above, so an error
    // in either the string literal or the shell quoting would show up in the output.
    ChildProcessResult run = test::runInTestEnvironment({"/bin/sh", "-c", parsed->commandLine});
    ASSERT_TRUE(run.started) << run.startError;
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(splitAtNul(run.standardOutput), kAwkwardWords);
}

TEST(ShellQuoting, SingleQuoteStyle) {
    EXPECT_EQ(quotedForShell(""), "''");
    EXPECT_EQ(quotedForShell("a b"), "'a b'");
    // A single quote cannot appear inside single quotes, so the word is closed, an escaped quote
    // added and the quoting reopened: it's becomes 'it'\''s'.
    EXPECT_EQ(quotedForShell("it's"), "'it'\\''s'");
}

TEST(DoShellScriptSource, FormOfTheSource) {
    EXPECT_EQ(doShellScriptSource({"/bin/bash 'x.sh' -allowUntrusted", false}),
              "do shell script \"/bin/bash 'x.sh' -allowUntrusted\"");
    // Inside the string literal both the quote and the backslash get a backslash in front, so a\b
    // turns into a\\b.
    EXPECT_EQ(doShellScriptSource({"echo \"a\\b\"", true}),
              R"(do shell script "echo \"a\\b\"" with administrator privileges)");
}

// Covers the order of unescaping: a backslash followed by the letter n has to return as those two
// characters, while a real line break returns as a line break.
TEST(DoShellScriptSource, CommandLinesSurviveTheRoundTrip) {
    const std::string lines[] = {
        "", "\\", "\"", "a\\\"b\\\\", "x\ny", "ends with\\", "\\n is not a line break", "tab\t"};
    for (const auto& line : lines) {
        for (bool privileged : {false, true}) {
            auto parsed = parseDoShellScriptSource(doShellScriptSource({line, privileged}));
            ASSERT_TRUE(parsed.has_value()) << line;
            EXPECT_EQ(parsed->commandLine, line);
            EXPECT_EQ(parsed->withAdministratorPrivileges, privileged);
        }
    }
}

// The parser must match the whole text, including letter case and the absence of a leading space.
// A known beginning is not enough: unknown escapes, an unclosed literal or anything after the
// privileges clause makes it give up.
TEST(DoShellScriptSource, AnythingElseDoesNotParse) {
    const char* sources[] = {
        "",
        "do shell script",
        "do shell script \"",
        "do shell script \"unterminated",
        "do shell script \"ends in an escaped quote\\\"",
        "do shell script \"ends in a backslash\\",
        "do shell script \"an unknown \\q escape\"",
        "do shell script \"x\" with admin",
        "do shell script \"x\" with administrator privileges and more",
        "do shell script \"x\"\"y\"",
        "do shell script \"x\"; do shell script \"y\"",
        " do shell script \"x\"",
        "DO SHELL SCRIPT \"x\"",
        "display dialog \"x\"",
        "do shell script 'x'",
    };
    for (const char* source : sources) {
        EXPECT_FALSE(parseDoShellScriptSource(source).has_value()) << source;
    }
}

// The program path stands bare and the other words are quoted, the two forms the splitter has to
// accept. The empty word is among them and must survive as an argument of its own.
TEST(QuotedCommandLine, OurQuotedWordsSplitBackExactly) {
    std::vector<std::string> words = {"/bin/bash"};
    words.insert(words.end(), kAwkwardWords.begin(), kAwkwardWords.end());
    std::string line = "/bin/bash";
    for (const auto& word : kAwkwardWords) line += " " + quotedForShell(word);
    EXPECT_EQ(splitQuotedCommandLine(line), words);
    EXPECT_EQ(splitQuotedCommandLine("/usr/lib/x.app/run-1_2.sh"),
              std::vector<std::string>{"/usr/lib/x.app/run-1_2.sh"});
}

// Accepts only single spaces between words and refuses shell syntax outside the quotes instead of
// interpreting it, so no result differs from what a shell would have made of the line.
TEST(QuotedCommandLine, AnythingNotOursIsRefused) {
    const char* const refused[] = {
        "",
        " /bin/bash",
        "/bin/bash ",
        "/bin/bash  'a'",
        "/bin/bash 'a",
        "/bin/bash \"a\"",
        "/bin/bash $HOME",
        "/bin/bash 'a';id",
        "/bin/bash 'a' && id",
        "/bin/bash 'a'|id",
        "/bin/bash `id`",
        "/bin/bash $(id)",
        "/bin/bash a\\b",
        "/bin/bash 'a'\\",
        "/bin/bash ~root",
        "/bin/bash *",
        "/bin/bash 'a'\t'b'",
        "/bin/bash 'a'\n'b'",
    };
    for (const char* line : refused) {
        EXPECT_EQ(splitQuotedCommandLine(line), std::nullopt) << line;
    }
    // The explicit length of 15 counts the NUL and the two characters after it. Without it the
    // text would end at the NUL and become the unterminated quote already in the table above.
    EXPECT_EQ(splitQuotedCommandLine(std::string_view("/bin/bash 'a\0b'", 15)), std::nullopt);
}

TEST(ScriptErrorDescription, OneLineWithTheNumberAndTheMessage) {
    // The quote and the line break inside the message appear escaped in the result, which is what
    // keeps the description on one line.
    EXPECT_EQ(describeScriptError({-128, "User \"canceled\".\nAgain"}),
              R"({ScriptErrorNumber = "-128"; ScriptErrorMessage = "User \"canceled\".\nAgain";})");
}

}  // namespace
}  // namespace bx::platform
