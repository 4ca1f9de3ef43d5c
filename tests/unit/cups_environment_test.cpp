// The environment the programs give CUPS's tools whose messages they read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "unattended/machine_state.h"

namespace bx::unattended {
namespace {

// A Chinese-language session: every language setting says Chinese, and a SOFTWARE of someone
// else's. CUPS must answer in English on Linux (LC_ALL) and on macOS (SOFTWARE with LANG).
TEST(CupsEnvironmentTest, EveryLanguageSettingGivesWayToEnglishAndTheRestStays) {
    const char* const session[] = {"PATH=/usr/bin:/bin",
                                   "LANG=zh_CN.UTF-8",
                                   "LANGUAGE=zh_CN:zh",
                                   "LC_ALL=zh_CN.UTF-8",
                                   "LC_MESSAGES=zh_CN.UTF-8",
                                   "SOFTWARE=other",
                                   "CUPS_SERVER=/run/cups/test.sock",
                                   "SOFTWARE_UPDATE=1",
                                   nullptr};
    std::vector<std::string> english = cupsEnglishEnvironment(session);
    std::sort(english.begin(), english.end());
    EXPECT_EQ(english, (std::vector<std::string>{"CUPS_SERVER=/run/cups/test.sock", "LANG=C",
                                                 "LC_ALL=C", "PATH=/usr/bin:/bin",
                                                 "SOFTWARE=bexomer", "SOFTWARE_UPDATE=1"}));

    const char* const empty[] = {nullptr};
    EXPECT_EQ(cupsEnglishEnvironment(empty).size(), 3u);
}

}  // namespace
}  // namespace bx::unattended
