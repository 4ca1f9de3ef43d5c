#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace bx::platform {

// Work posted from any thread to run later on the user-interface thread.
class UiQueue {
  public:
    virtual ~UiQueue() = default;
    virtual void post(std::function<void()> task) = 0;
};

// A queue that runs nothing by itself: whoever owns the user-interface thread drains it
// (tests, and hosts without an event loop of their own).
class ManualUiQueue : public UiQueue {
  public:
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }

    // Runs what was posted so far, and what those tasks post in turn; answers how many ran.
    std::size_t drain() {
        std::size_t ran = 0;
        for (;;) {
            std::vector<std::function<void()>> batch;
            {
                std::lock_guard lock(mutex_);
                batch.swap(tasks_);
            }
            if (batch.empty()) return ran;
            for (auto& task : batch) {
                task();
                ++ran;
            }
        }
    }

  private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

}  // namespace bx::platform
