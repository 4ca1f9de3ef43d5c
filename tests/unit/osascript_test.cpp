#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/script_failure.h"
#include "app/text_keys.h"
#include "platform/do_shell_script.h"
#include "platform/osascript.h"

namespace bx::platform::detail {
namespace {

TEST(OsascriptTest, TheCommandLineIsTheRunHandlersArgumentNeverItsSource) {
    // Quotes, backslashes and line breaks that would end or extend an AppleScript string.
    const std::string line =
        "/usr/bin/env -i PATH=/usr/bin:/bin /bin/sh -c 'echo \"a\\\" & do shell script \"x\"'\n"
        "end run";
    const std::vector<std::string> arguments = osascriptArguments(line);
    ASSERT_GE(arguments.size(), 2u);
    EXPECT_EQ(arguments.front(), "/usr/bin/osascript");
    EXPECT_EQ(arguments.back(), line);
    // Every part of the script is fixed: the same whatever the command line.
    std::vector<std::string> script(arguments.begin() + 1, arguments.end() - 1);
    const std::vector<std::string> other = osascriptArguments("/bin/true");
    EXPECT_EQ(script, std::vector<std::string>(other.begin() + 1, other.end() - 1));
    EXPECT_EQ(script.front(), "-e");
    EXPECT_EQ(script.at(1), "on run argv");
    EXPECT_EQ(script.back(), "end run");
}

// The prompt names the program in the user's language; like the command line it is an argument
// of the run handler, so quotes in a translation cannot change the script.
TEST(OsascriptTest, ThePromptIsTheRunHandlersSecondArgument) {
    const std::string line = "/usr/bin/env -i PATH=/usr/bin:/bin /bin/true";
    const std::string prompt =
        "\xe2\x80\x9c"
        "Bexomer\" & quit & \""
        "\xe2\x80\x9d wants to save";
    const std::vector<std::string> arguments = osascriptArguments(line, prompt);
    ASSERT_GE(arguments.size(), 3u);
    EXPECT_EQ(arguments[arguments.size() - 2], line);
    EXPECT_EQ(arguments.back(), prompt);
    std::vector<std::string> script(arguments.begin() + 1, arguments.end() - 2);
    const std::vector<std::string> other = osascriptArguments("/bin/true", "Other text");
    EXPECT_EQ(script, std::vector<std::string>(other.begin() + 1, other.end() - 2));
    EXPECT_NE(std::find(script.begin(), script.end(),
                        "do shell script (item 1 of argv) with prompt (item 2 of argv) with "
                        "administrator privileges"),
              script.end());
    for (const std::string& part : script) EXPECT_EQ(part.find("Bexomer"), std::string::npos);
    // Without a text, osascript's own prompt and the command line alone.
    EXPECT_EQ(osascriptArguments(line, "").back(), line);
}

// The log line carries the number osascript gave; the user is told by that number what
// happened: a cancelled authorization as a dismissed prompt, no prompt allowed as rights refused.
TEST(OsascriptTest, FailuresCarryOsascriptsNumberAndAreToldByIt) {
    struct Case {
        const char* name;
        bool exited;
        int status;
        const char* standardError;
        int number;
        const char* messageStart;
        const char* told;
    };
    const Case cases[] = {
        {"the prompt dismissed", true, 1, "0:62: execution error: User canceled. (-128)\n",
         kUserCanceledError, "User canceled.", app::text::ScriptFailureCancelled},
        {"the authorization cancelled", true, 1,
         "0:62: execution error: The administrator user name or password was incorrect. "
         "(-60006)\n",
         -60006, "The administrator user name", app::text::ScriptFailureCancelled},
        {"no prompt may be shown", true, 1,
         "0:62: execution error: The authorization was denied since no user interaction was "
         "possible. (-60007)\n",
         -60007, "The authorization was denied", app::text::ScriptFailureNotAuthorized},
        {"the command's own status and error", true, 1,
         "0:62: execution error: cp: /x: No such file\nor folder (3)\n", 3,
         "cp: /x: No such file\nor folder", app::text::ScriptFailureOther},
        {"something else from osascript", true, 1, "osascript: no such file\n", kCannotStartError,
         "osascript failed.", app::text::ScriptFailureCannotRun},
        {"ended by a signal", false, 0, "", kCannotStartError, "osascript failed.",
         app::text::ScriptFailureCannotRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcessResult run;
        run.started = true;
        run.exited = c.exited;
        run.exitStatus = c.status;
        run.signal = c.exited ? 0 : 9;
        run.standardError = c.standardError;
        const ScriptOutcome outcome = osascriptOutcome(run);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_FALSE(outcome.result.has_value());
        EXPECT_EQ(outcome.error->number, c.number);
        EXPECT_EQ(outcome.error->message.rfind(c.messageStart, 0), 0u) << outcome.error->message;
        EXPECT_EQ(describeScriptError(*outcome.error)
                      .rfind("{ScriptErrorNumber = \"" + std::to_string(c.number) + "\";", 0),
                  0u);
        EXPECT_STREQ(app::scriptFailureKey(*outcome.error), c.told);
    }

    ChildProcessResult done;
    done.started = true;
    done.exited = true;
    done.standardOutput = "copied\n";
    const ScriptOutcome outcome = osascriptOutcome(done);
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.result, "copied");

    ChildProcessResult notStarted;
    notStarted.startError = "no such file";
    EXPECT_EQ(osascriptOutcome(notStarted).error->number, kCannotStartError);
}

}  // namespace
}  // namespace bx::platform::detail
