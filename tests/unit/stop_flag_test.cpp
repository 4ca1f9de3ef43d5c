#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/stop_flag.h"

namespace bx::platform {
namespace {

using namespace std::chrono_literals;

// Waits far longer than any test run: only a wake-up ends them.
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
        std::thread sleeper([&] { slept = token.sleepFor(kForever); });
        std::thread waiter([&] { ready = token.wait([] { return false; }); });
        if (!c.stopFirst) {
            std::this_thread::sleep_for(20ms);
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
        std::thread answerer([&] {
            std::this_thread::sleep_for(20ms);
            {
                std::lock_guard lock(mutex);
                answered = true;
            }
            token.notify();
        });
        const bool ready = token.wait([&] {
            std::lock_guard lock(mutex);
            return answered;
        });
        answerer.join();
        EXPECT_TRUE(ready);
        EXPECT_FALSE(token.stopRequested());
    }
}

}  // namespace
}  // namespace bx::platform
