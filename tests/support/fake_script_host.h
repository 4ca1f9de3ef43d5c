#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/script_host.h"

namespace bx::test {

// A script host that records every source it is given and answers with scripted outcomes, in
// order; once they run out, every run succeeds.
class FakeScriptHost final : public platform::ScriptHost {
  public:
    platform::ScriptOutcome run(const std::string& source) override {
        std::lock_guard lock(mutex_);
        sources_.push_back(source);
        if (outcomes_.empty()) return succeeded();
        auto outcome = outcomes_.front();
        outcomes_.pop_front();
        return outcome;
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
};

}  // namespace bx::test
