// What a user is told when a save did not go through, in both languages.

#include <gtest/gtest.h>

#include "app/save_failure_alert.h"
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
        // The script's own words, without the line break it ends with.
        {"en", copyFailed(1, "CopyPlist.sh: /Library/Preferences is read-only\n"),
         "The settings were not saved",
         "Putting the settings in place failed: CopyPlist.sh: /Library/Preferences is "
         "read-only"},
        {"en", copyFailed(9, ""), "The settings were not saved",
         "Putting the settings in place failed: 9"},
        {"zh-Hans", writeFailed(true), "设置未保存",
         "另一个用户的文件占用了 /tmp/com.selbo.Bexomer.plist。请让该用户或管理员删除此文件，"
         "然后重试。"},
        {"zh-Hans", copyFailed(-128, "User canceled."), "设置未保存",
         "未获得管理员授权，设置未能生效。请重试，并在提示时输入管理员密码。"},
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

}  // namespace
}  // namespace bx::app
