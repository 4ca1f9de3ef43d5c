#include "platform/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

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

// What log() writes to standard error, with the program's name in front.
std::string writtenToStandardError(std::string_view message) {
    std::fflush(stderr);
    FILE* file = std::tmpfile();
    if (!file) return "(no temporary file)";
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    setLogIdent("bexomer-log-test");
    log(message);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    setLogIdent("bexomer");
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// A server's "msg" reaches an administrator's terminal through standard error: nothing in it may
// end the line or reach the terminal as a control sequence.
TEST(Log, WrittenLinesEscapeEveryControlCharacter) {
    struct Case {
        std::string message;
        std::string written;
    } cases[] = {
        {"code=200,message=ok", "code=200,message=ok"},
        {"two\nlines\r\tand a tab", "two\\nlines\\r\\tand a tab"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {"back\bspace\x7f del", "back\\x08space\\x7f del"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x01\x1f", "\\x01\\x1f"},
        {"\xe5\x8a\x9e\xe5\x85\xac UTF-8 stays", "\xe5\x8a\x9e\xe5\x85\xac UTF-8 stays"},
        // C1 controls: U+009B is CSI, U+009D OSC; U+0080 and U+009F end the range.
        {"\xc2\x9b"
         "2J\xc2\x9d"
         "0;owned",
         "\\u009b2J\\u009d0;owned"},
        {"\xc2\x80|\xc2\x9f", "\\u0080|\\u009f"},
        // Beside them: U+00A0, and 0x80 to 0x9f inside other characters (an em dash, "办").
        {"\xc2\xa0\xe2\x80\x94\xe5\x8a\x9e", "\xc2\xa0\xe2\x80\x94\xe5\x8a\x9e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writtenToStandardError(c.message), "bexomer-log-test: " + c.written + "\n");
    }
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
