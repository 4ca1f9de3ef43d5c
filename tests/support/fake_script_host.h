#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/script_host.h"

namespace bx::test {

// A script host that records every source it is given and answers with scripted outcomes, in
// order, or through a handler that sees the source; otherwise every run succeeds. Safe from any
// thread: the install run calls it from its worker.
class FakeScriptHost final : public platform::ScriptHost {
  public:
    platform::ScriptOutcome run(const std::string& source) override {
        std::function<platform::ScriptOutcome(const std::string&)> handler;
        {
            std::lock_guard lock(mutex_);
            sources_.push_back(source);
            if (!outcomes_.empty()) {
                auto outcome = outcomes_.front();
                outcomes_.pop_front();
                return outcome;
            }
            handler = handler_;
        }
        return handler ? handler(source) : succeeded();
    }

    void answerWith(std::function<platform::ScriptOutcome(const std::string&)> handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    // How many runs named the script.
    std::size_t runsOf(const std::string& scriptName) const {
        std::lock_guard lock(mutex_);
        std::size_t count = 0;
        for (const auto& source : sources_) count += source.find(scriptName) != std::string::npos;
        return count;
    }

    void answer(platform::ScriptOutcome outcome) {
        std::lock_guard lock(mutex_);
        outcomes_.push_back(std::move(outcome));
    }
    std::vector<std::string> sources() const {
        std::lock_guard lock(mutex_);
        return sources_;
    }

    static platform::ScriptOutcome succeeded() { return {std::string(), std::nullopt}; }
    static platform::ScriptOutcome failed(int number, std::string message) {
        return {std::nullopt, platform::ScriptError{number, std::move(message)}};
    }

  private:
    mutable std::mutex mutex_;
    std::deque<platform::ScriptOutcome> outcomes_;
    std::vector<std::string> sources_;
    std::function<platform::ScriptOutcome(const std::string&)> handler_;
};

}  // namespace bx::test
