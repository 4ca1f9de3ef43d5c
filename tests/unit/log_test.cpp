#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bx::platform {
namespace {

TEST(LogCapture, ReceivesMessagesExactlyAndInOrder) {
    LogCapture capture;
    log("[ERROR] Server port should not be blank.");
    logf("code={},message={}", 200, "ok");
    log("two\nlines\tand a tab");  // the syslog copy escapes these; the capture does not
    log("");
    const std::vector<std::string> expected = {"[ERROR] Server port should not be blank.",
                                               "code=200,message=ok", "two\nlines\tand a tab", ""};
    EXPECT_EQ(capture.lines(), expected);
    EXPECT_TRUE(capture.contains("message=ok"));
    EXPECT_FALSE(capture.contains("[FAIL]"));
    EXPECT_EQ(capture.count("e"), 3u);

    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
    log("after clear");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"after clear"});
}

TEST(LogCapture, NestedCapturesShareTheLinesUntilTheLastEnds) {
    LogCapture outer;
    log("first");
    {
        LogCapture inner;
        log("second");
        EXPECT_EQ(inner.lines(), (std::vector<std::string>{"first", "second"}));
    }
    log("third");
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST(LogCapture, ANewCaptureStartsEmpty) {
    {
        LogCapture earlier;
        log("left over");
    }
    LogCapture capture;
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace bx::platform
