#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace bx::platform {

namespace detail {
struct StopState {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
};
}  // namespace detail

// A worker's view of its stop request. Apple's C++ library has no std::stop_token without
// experimental flags, so workers take this one. A default-made token is never stopped, but its
// waits work as any other's.
//
// Waits: a worker waits on its token, for a condition of its own or a time, and a stop wakes it.
// Whoever changes what a wait's condition reads calls notify() afterwards; the condition is read
// with the token's lock held, so such a change is never missed.
class StopToken {
  public:
    StopToken() : state_(std::make_shared<detail::StopState>()) {}

    bool stopRequested() const {
        std::lock_guard lock(state_->mutex);
        return state_->stopped;
    }
    // False for a default-made token: nothing can stop it.
    bool stopPossible() const { return fromSource_; }

    // Waits until `ready()` holds or a stop is requested; answers ready().
    template <class Ready>
    bool wait(Ready ready) const {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->stopped || ready(); });
        return ready();
    }

    // Sleeps for `interval`, less when a stop comes first; false when stopped.
    template <class Rep, class Period>
    bool sleepFor(std::chrono::duration<Rep, Period> interval) const {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, interval, [&] { return state_->stopped; });
        return !state_->stopped;
    }

    // Wakes the waits on this token so that they read their condition again.
    void notify() const {
        { std::lock_guard lock(state_->mutex); }
        state_->changed.notify_all();
    }

  private:
    friend class StopSource;
    explicit StopToken(std::shared_ptr<detail::StopState> state)
        : state_(std::move(state)), fromSource_(true) {}

    std::shared_ptr<detail::StopState> state_;
    bool fromSource_ = false;
};

// The owner's side: requests the stop its workers' tokens see. Each source is a request of its
// own; a worker started again takes a new source.
class StopSource {
  public:
    StopSource() : state_(std::make_shared<detail::StopState>()) {}

    StopToken token() const { return StopToken(state_); }

    // Wakes every wait on the tokens; true for the first request only.
    bool requestStop() {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->stopped) return false;
            state_->stopped = true;
        }
        state_->changed.notify_all();
        return true;
    }
    bool stopRequested() const { return token().stopRequested(); }

  private:
    std::shared_ptr<detail::StopState> state_;
};

}  // namespace bx::platform
