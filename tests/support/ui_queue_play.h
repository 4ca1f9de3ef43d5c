#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

#include "platform/ui_queue.h"

namespace bx::test {

// Plays the user-interface thread until `done` holds (false after ten seconds).
inline bool playUntil(platform::ManualUiQueue& queue, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        queue.drain();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Plays it until `tasks` more tasks have run (or ten seconds have passed).
inline void playTasks(platform::ManualUiQueue& queue, std::size_t tasks) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (std::size_t ran = 0; ran < tasks && std::chrono::steady_clock::now() < deadline;) {
        ran += queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace bx::test
