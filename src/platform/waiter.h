#pragma once

// Waiting for blocking work (a request, the administrator prompt) without freezing the windows.
//
// The caller stays sequential:
//   auto answer = platform::wait(*services.waiter, window, status, [&] { return request(); });
// The work runs off the user-interface thread while that thread keeps handling events: every
// window takes no input, the caller's window repaints and shows `status` with a busy indicator.
// The work must not touch a control; only the caller does, once wait() has answered.

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/control_models.h"

namespace bx::platform {

class Waiter {
  public:
    virtual ~Waiter() = default;
    // Runs `work` to its end and only then answers, on the calling (user-interface) thread.
    virtual void runAndWait(Window& window, const std::string& status,
                            const std::function<void()>& work) = 0;
};

// Runs the work inline on the calling thread (tests, and hosts without an event loop). It
// records each status it was asked to show, so tests can tell which waits happened.
class InlineWaiter : public Waiter {
  public:
    void runAndWait(Window&, const std::string& status,
                    const std::function<void()>& work) override {
        statuses.push_back(status);
        work();
    }
    std::vector<std::string> statuses;
};

// The work's result handed back on the calling thread.
template <typename Work>
auto wait(Waiter& waiter, Window& window, const std::string& status, Work&& work)
    -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        waiter.runAndWait(window, status, [&] { work(); });
    } else {
        std::optional<Result> result;
        waiter.runAndWait(window, status, [&] { result.emplace(work()); });
        return std::move(*result);
    }
}

}  // namespace bx::platform
