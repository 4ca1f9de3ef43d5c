// What a user is told when a save did not go through, in both languages.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string_view>

#include "app/save_failure_alert.h"
#include "app/script_failure.h"
#include "app/text_keys.h"
#include "support/test_environment.h"

namespace bx::app {
namespace {

using settings::StoreOutcome;
using settings::StoreResult;

StoreOutcome writeFailed(bool inTheWay) {
    StoreOutcome outcome;
    outcome.result = StoreResult::WriteFailed;
    outcome.path = "/tmp/com.selbo.Bexomer.plist";
    outcome.inTheWay = inTheWay;
    return outcome;
}

StoreOutcome copyFailed(int number, std::string message) {
    StoreOutcome outcome;
    outcome.result = StoreResult::CopyFailed;
    outcome.copyError = platform::ScriptError{number, std::move(message)};
    return outcome;
}

TEST(SaveFailureAlert, SaysWhyInTheUsersLanguage) {
    test::TestEnvironment env;
    env.copyResource("en.lproj");
    env.copyResource("zh-Hans.lproj");
    struct Case {
        const char* language;
        StoreOutcome outcome;
        const char* title;
        const char* informative;
    } cases[] = {
        {"en", writeFailed(true), "The settings were not saved",
         "Another user’s file is in the way at /tmp/com.selbo.Bexomer.plist. Ask that user or "
         "your administrator to remove it, then try again."},
        {"en", writeFailed(false), "The settings were not saved",
         "The settings file /tmp/com.selbo.Bexomer.plist couldn’t be written. Make sure the disk "
         "isn’t full, then try again."},
        {"en", copyFailed(-128, "User canceled."), "The settings were not saved",
         "Administrator rights were not given, so the settings couldn’t be put in place. Try "
         "again and confirm with an administrator’s password when asked."},
        {"en", copyFailed(-60005, "Not authorized"), "The settings were not saved",
         "Administrator rights were not given, so the settings couldn’t be put in place. Try "
         "again and confirm with an administrator’s password when asked."},
        // The script's status says why; its own words are for the log.
        {"en", copyFailed(14, "CopyPlist.sh: cannot write into /Library/Preferences\n"),
         "The settings were not saved",
         "Putting the settings in place failed: a copy of the settings couldn’t be written into "
         "your preferences folder or the system’s. Make sure both can be written."},
        {"en", copyFailed(9, ""), "The settings were not saved",
         "Putting the settings in place failed: the script ended with an error. The system log "
         "has the details."},
        {"zh-Hans", writeFailed(true), "设置未保存",
         "另一个用户的文件占用了 /tmp/com.selbo.Bexomer.plist。请让该用户或管理员删除此文件，"
         "然后重试。"},
        {"zh-Hans", copyFailed(-128, "User canceled."), "设置未保存",
         "未获得管理员授权，设置未能生效。请重试，并在提示时输入管理员密码。"},
        {"zh-Hans",
         copyFailed(14,
                    "mktemp: failed to create file via template "
                    "'/home/u/Library/Preferences/.com.selbo.Bexomer.plist.XXXXXX': "
                    "Operation not permitted"),
         "设置未保存",
         "设置未能生效：无法将设置副本写入您的偏好设置文件夹或系统的偏好设置文件夹。请确认两者均可"
         "写入。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.informative);
        Services services;
        services.strings = platform::StringTable::load(env.environment().bundle, {c.language});
        const platform::Alert alert = saveFailureAlert(services, c.outcome);
        EXPECT_EQ(alert.style, platform::AlertStyle::Warning);
        EXPECT_EQ(alert.messageText, c.title);
        EXPECT_EQ(alert.informativeText, c.informative);
    }
}

// Whatever a failed copy answers, and in whatever words, a Chinese session reads why in Chinese:
// the script's and the script host's English never reaches the alert.
TEST(SaveFailureAlert, EveryFailedCopyIsToldInChinese) {
    test::TestEnvironment env;
    env.copyResource("zh-Hans.lproj");
    Services services;
    services.strings = platform::StringTable::load(env.environment().bundle, {"zh-Hans"});
    const std::regex latin("[A-Za-z]");
    // The scripts' statuses, the administrator helper's refusals, a signal, the host's errors.
    // clang-format off
    for (const int number : {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 64, 77, 126, 127, 130,
                             platform::kUserCanceledError, platform::kNotAuthorizedError,
                             platform::kCannotStartError, platform::kScriptSourceError,
                             platform::kHelperMissingError}) {
        // clang-format on
        SCOPED_TRACE(number);
        const platform::Alert alert =
            saveFailureAlert(services, copyFailed(number,
                                                  "CopyPlist.sh: cannot write into "
                                                  "/Library/Preferences"));
        EXPECT_FALSE(std::regex_search(alert.messageText + alert.informativeText, latin))
            << alert.informativeText;
        EXPECT_NE(services.text(scriptFailureKey({number, ""})), scriptFailureKey({number, ""}))
            << "the key is in the table";
    }
}

// Each kind of failure has its own reason, named here key by key: a status given another kind's
// text would tell the user the wrong reason in any language.
TEST(ScriptFailureKey, EachKindOfFailureNamesItsOwnReason) {
    const struct {
        int number;
        std::string_view key;
    } cases[] = {
        {platform::kUserCanceledError, "ScriptFailureCancelled"},
        {platform::kNotAuthorizedError, "ScriptFailureNotAuthorized"},
        {platform::kCannotStartError, "ScriptFailureCannotRun"},
        {platform::kScriptSourceError, "ScriptFailureCannotRun"},
        {platform::kHelperMissingError, "ScriptFailureHelperMissing"},
        {64, "ScriptFailureCannotRun"},
        {77, "ScriptFailureCannotRun"},
        {10, "ScriptFailureArguments"},
        {11, "ScriptFailureNotRoot"},
        {12, "ScriptFailureSettingsFileMissing"},
        {13, "ScriptFailureFileInTheWay"},
        {14, "ScriptFailurePreferencesCopy"},
        {15, "ScriptFailureDriverFiles"},
        {16, "ScriptFailurePrintingSystem"},
        {17, "ScriptFailureQueue"},
        {18, "ScriptFailureDriverInstall"},
        // Statuses no kind has: the uninstall's own 19, a shell's 1 and 126, a signal's 130.
        {1, "ScriptFailureOther"},
        {19, "ScriptFailureOther"},
        {126, "ScriptFailureOther"},
        {130, "ScriptFailureOther"},
    };
    std::set<std::string_view> named;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(std::string_view(scriptFailureKey({c.number, "words of the script's own"})),
                  c.key);
        named.insert(c.key);
    }
    // Every reason the key list has is some row's: a kind without a row would go unchecked.
    std::set<std::string_view> listed;
    for (const std::string_view key : kAllTextKeys) {
        if (key.starts_with("ScriptFailure")) listed.insert(key);
    }
    EXPECT_EQ(named, listed);
    EXPECT_EQ(named.size(), 14u);
}

}  // namespace
}  // namespace bx::app
