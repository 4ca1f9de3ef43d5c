#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "check/printer_check.h"
#include "platform/stop_flag.h"

// The test page: a one-page document of our own, in English and Chinese, printed through our
// queue and followed until the backend has kept it in its spool. It says "arrived" only then.
namespace bx::check {

// What the page shows besides its fixed texts.
struct TestPageFacts {
    std::string printerName;
    std::string computerName;
    std::string time;
    std::string version;
};

// The page as a PDF. `english` and `chinese` are the string tables of both languages: the page
// carries both, whichever the user reads. ASCII lines are set in Helvetica, the others in the
// PDF reader's own Chinese font (STSong-Light, UniGB-UCS2-H), so nothing is embedded.
std::string testPagePdf(const TestPageFacts& facts, const platform::StringTable& english,
                        const platform::StringTable& chinese);

enum class TestPageOutcome {
    Arrived,      // the job completed and the backend kept it in its spool
    NoQueue,      // there is no queue of ours to print to
    NotAccepted,  // the queue refused the job
    Held,         // the job is held
    Failed,       // the job was aborted, cancelled or stopped, or the queue stopped
    NotKept,      // the job completed but the backend's spool holds no document of it
    TimedOut,     // none of the above within the time allowed
};

struct TestPageResult {
    TestPageOutcome outcome = TestPageOutcome::TimedOut;
    int jobId = 0;
    std::string detail;  // in the user's language, with CUPS's reason where it gave one
};

// Prints the page and waits, at most `timeout`, polling every `interval`. A stop requested
// through `stop` ends the wait as a time-out.
TestPageResult printTestPage(const CheckContext& context, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds interval = std::chrono::milliseconds(250),
                             platform::StopToken stop = {});

}  // namespace bx::check
