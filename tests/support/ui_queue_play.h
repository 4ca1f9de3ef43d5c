#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "platform/ui_queue.h"

namespace bx::test {

// The user-interface queue of the tests: a ManualUiQueue that also tells a waiting test when a
// worker posts to it, so that the test plays the queue at that moment instead of sleeping.
class PlayedUiQueue : public platform::ManualUiQueue {
  public:
    void post(std::function<void()> task) override {
        ManualUiQueue::post(std::move(task));
        {
            std::lock_guard lock(mutex_);
            ++posted_;
        }
        posted_changed_.notify_all();
    }

    // How many tasks have been posted so far.
    std::size_t posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }

    // Waits until more than `seen` tasks have been posted or `limit` has passed; true when they
    // have. A worker's post wakes it at once.
    template <class Rep, class Period>
    bool waitForPostAfter(std::size_t seen, std::chrono::duration<Rep, Period> limit) {
        std::unique_lock lock(mutex_);
        return posted_changed_.wait_for(lock, limit, [&] { return posted_ > seen; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable posted_changed_;
    std::size_t posted_ = 0;
};

// How long a play loop plays before it fails the test: far more than any worker of the tests
// needs, so that only a worker that never posts what the test waits for meets it.
inline constexpr std::chrono::seconds kPlayLimit{10};

// Plays the user-interface thread until `done` holds: each task a worker posts runs as soon as
// it is posted. `done` may also read what no task changes (a request the print-server double
// received), so it is read again now and then between posts. Fails the test, and answers false,
// when `done` has not come to hold within kPlayLimit.
inline bool playUntil(PlayedUiQueue& queue, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPlayLimit;
    for (;;) {
        const std::size_t seen = queue.posted();
        queue.drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the user-interface thread was played for " << kPlayLimit.count()
                          << " s and what the test waits for did not come";
            return false;
        }
        queue.waitForPostAfter(seen, std::chrono::milliseconds(10));
    }
}

// Plays it until `tasks` more tasks have run, each as soon as a worker posts it. Fails the test
// when fewer have been posted within kPlayLimit.
inline void playTasks(PlayedUiQueue& queue, std::size_t tasks) {
    const auto deadline = std::chrono::steady_clock::now() + kPlayLimit;
    std::size_t ran = 0;
    while (ran < tasks) {
        const std::size_t seen = queue.posted();
        ran += queue.drain();
        if (ran >= tasks) return;
        if (!queue.waitForPostAfter(seen, deadline - std::chrono::steady_clock::now()) &&
            queue.posted() == seen) {
            ADD_FAILURE() << "the user-interface thread ran " << ran << " of the " << tasks
                          << " tasks the test waits for within " << kPlayLimit.count() << " s";
            return;
        }
    }
}

}  // namespace bx::test
