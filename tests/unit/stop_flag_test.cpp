#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/stop_flag.h"

namespace bx::platform {
namespace {

using namespace std::chrono_literals;

// Waits far longer than any test run: only a wake-up ends them, and a lost one fails the test at
// its time limit (tests/CMakeLists.txt).
constexpr auto kForever = std::chrono::hours(24);

TEST(StopFlagTest, ATokenSeesItsOwnSourceOnlyAndTheFirstRequestCounts) {
    const StopToken unstoppable;
    EXPECT_FALSE(unstoppable.stopPossible());
    EXPECT_FALSE(unstoppable.stopRequested());
    EXPECT_TRUE(unstoppable.sleepFor(1ms));

    StopSource first;
    const StopToken before = first.token();
    EXPECT_TRUE(before.stopPossible());
    EXPECT_FALSE(before.stopRequested());
    EXPECT_TRUE(first.requestStop());
    EXPECT_FALSE(first.requestStop());
    EXPECT_TRUE(before.stopRequested());
    EXPECT_TRUE(first.token().stopRequested());

    // A worker started again takes a new source: the old request does not reach it.
    first = StopSource();
    EXPECT_FALSE(first.token().stopRequested());
    EXPECT_TRUE(before.stopRequested());
}

TEST(StopFlagTest, AStopEndsEveryKindOfWaitAtOnce) {
    struct Case {
        const char* name;
        bool stopFirst;  // requested before the wait begins, or while it waits
    };
    for (const Case c : {Case{"stopped before", true}, Case{"stopped while waiting", false}}) {
        SCOPED_TRACE(c.name);
        StopSource source;
        const StopToken token = source.token();
        if (c.stopFirst) source.requestStop();
        std::atomic<bool> slept{true}, ready{true};
        // The wait reads its condition under the token's lock and lets go of it only as it
        // starts to wait: a stop requested once the condition has been read finds it waiting.
        // The sleep reads nothing but the stop: started, it is asleep or sees the stop at once.
        std::promise<void> waiting;
        std::promise<void> sleeperStarted;
        std::thread sleeper([&] {
            sleeperStarted.set_value();
            slept = token.sleepFor(kForever);
        });
        std::thread waiter([&, once = true]() mutable {
            ready = token.wait([&] {
                if (std::exchange(once, false)) waiting.set_value();
                return false;
            });
        });
        if (!c.stopFirst) {
            waiting.get_future().wait();
            sleeperStarted.get_future().wait();
            source.requestStop();
        }
        sleeper.join();
        waiter.join();
        EXPECT_FALSE(slept);
        EXPECT_FALSE(ready);
    }
}

TEST(StopFlagTest, NotifyWakesAWaitWhoseConditionNowHolds) {
    for (const bool fromSource : {true, false}) {
        SCOPED_TRACE(fromSource ? "a source's token" : "a token nothing can stop");
        StopSource source;
        const StopToken token = fromSource ? source.token() : StopToken();
        std::mutex mutex;
        bool answered = false;
        // The answer comes once the wait has read its condition (under the token's lock, which
        // notify() takes too): the wait is asleep by the time notify() can wake it.
        std::promise<void> conditionRead;
        std::thread answerer([&] {
            conditionRead.get_future().wait();
            {
                std::lock_guard lock(mutex);
                answered = true;
            }
            token.notify();
        });
        bool firstRead = true;
        const bool ready = token.wait([&] {
            bool now = false;
            {
                std::lock_guard lock(mutex);
                now = answered;
            }
            if (std::exchange(firstRead, false)) conditionRead.set_value();
            return now;
        });
        answerer.join();
        EXPECT_TRUE(ready);
        EXPECT_FALSE(token.stopRequested());
    }
}

}  // namespace
}  // namespace bx::platform
