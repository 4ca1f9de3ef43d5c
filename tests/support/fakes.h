#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/services.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/interface_list.h"
#include "platform/ui_queue.h"
#include "platform/waiter.h"
#include "support/fake_script_host.h"
#include "support/ui_queue_play.h"

namespace bx::test {

// Records every alert shown and answers from a script; the first button once the script runs out.
class ScriptedAlertPresenter : public platform::AlertPresenter {
  public:
    int runModal(const platform::Alert& alert) override {
        shown.push_back(alert);
        if (answers.empty()) return platform::kAlertFirstButtonReturn;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<platform::Alert> shown;
    std::deque<int> answers;
};

class RecordingApplication : public platform::Application {
  public:
    int eventLoopsEnded = 0;

  protected:
    void endEventLoop() override { ++eventLoopsEnded; }
};

class FakeInterfaceList : public platform::InterfaceList {
  public:
    std::optional<std::vector<platform::InterfaceAddress>> addresses() const override {
        return list;
    }
    std::optional<std::vector<platform::InterfaceAddress>> list =
        std::vector<platform::InterfaceAddress>{};
};

// The fakes a controller needs, already wired into `services`; a fixture adds its environment
// (and a navigator, where it needs one) and may swap any of them.
struct FakeServices {
    FakeServices() {
        services.alerts = &alerts;
        services.application = &application;
        services.interfaces = &interfaces;
        services.scripts = &scripts;
        services.uiQueue = &queue;
        services.waiter = &waiter;
    }
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    ScriptedAlertPresenter alerts;
    RecordingApplication application;
    FakeInterfaceList interfaces;
    FakeScriptHost scripts;
    PlayedUiQueue queue;  // a ManualUiQueue that tells a waiting test of each post
    platform::InlineWaiter waiter;
    app::Services services;
};

}  // namespace bx::test
