// The settings edition's real setup window, run as an ordinary user on this display: OK waits
// for the real pkexec, then saves both copies or says why it could not.
#include <gtest/gtest.h>

#include "app/text_keys.h"
#include "platform/property_list.h"
#include "support/as_user_fixture_linux.h"

namespace bx::test {
namespace {

namespace t = app::text;
constexpr auto npos = std::string::npos;

class AdministratorPromptWindowTest : public AsUserTest {
  protected:
    void SetUp() override { setUpMachine({.display = true}); }
};

TEST_F(AdministratorPromptWindowTest, OkSavesOrTellsTheUserWhyNot) {
    // Nothing or an empty text from set lets the test go on; any other text stops it here and is
    // printed.
    ASSERT_EQ(rule.set(PolkitVerdict::Allow).value_or(""), "");
    auto saved = runDriver({"window-ok", "30001"});
    ASSERT_FALSE(saved.report.is_null()) << saved.whatHappened();
    EXPECT_EQ(saved.report["typed"], "30001");
    EXPECT_EQ(saved.report["terminated"], true) << saved.log();
    EXPECT_TRUE(saved.report["alerts"].empty()) << saved.report.dump();
    // The two copies hold the same bytes but belong to different users: uid 0 for the system copy,
    // the ordinary user for their own.
    EXPECT_EQ(ownerOf(systemCopyPath()), 0u);
    EXPECT_EQ(ownerOf(userCopyPath()), user.uid());
    EXPECT_EQ(readFile(userCopyPath()), readFile(systemCopyPath()));
    auto installed = platform::readStringDictionary(userCopyPath());
    ASSERT_TRUE(installed.has_value()) << saved.log();
    EXPECT_EQ(installed->at("UID"), "30001");

    ASSERT_EQ(rule.set(PolkitVerdict::Deny).value_or(""), "");
    // Both files were just found equal with UID 30001, so this one string serves to check both
    // after the refused save of 30002.
    const std::string before = readFile(userCopyPath());
    auto refused = runDriver({"window-ok", "30002"});
    ASSERT_FALSE(refused.report.is_null()) << refused.whatHappened();
    // A save that worked ends the program; a refused one must leave it running with its window up
    // and exactly one alert.
    EXPECT_EQ(refused.report["terminated"], false);
    EXPECT_EQ(refused.report["windowVisible"], true);
    const auto& alerts = refused.report["alerts"];
    ASSERT_EQ(alerts.size(), 1u) << refused.log();
    EXPECT_EQ(alerts[0]["messageText"], text(t::SaveFailedTitle));
    EXPECT_EQ(alerts[0]["informativeText"], text(t::SaveFailedNoRights));
    EXPECT_NE(refused.log().find("ScriptErrorNumber = \"-60005\""), npos) << refused.log();
    EXPECT_EQ(readFile(userCopyPath()), before);
    EXPECT_EQ(readFile(systemCopyPath()), before);
    // A refused save must also leave no save folder behind.
    EXPECT_TRUE(saveFoldersLeft().empty());
}

}  // namespace
}  // namespace bx::test
