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

// A printing system that answers as the test scripts it; it prints nothing.
class ScriptedPrintSystem : public platform::PrintSystem {
  public:
    std::optional<std::string> schedulerProblem() const override { return problem; }
    platform::PrintAnswer<std::vector<platform::PrintQueue>> queues() const override {
        if (problem) return {std::nullopt, *problem};
        return {queueList, ""};
    }
    platform::PrintAnswer<std::string> userDefault() const override {
        if (problem) return {std::nullopt, *problem};
        return {defaultName, ""};
    }
    platform::PrintAnswer<int> printDocument(const std::string&, const std::string&,
                                             const std::string&) const override {
        return {std::nullopt, "client-error-not-possible"};
    }
    platform::PrintAnswer<platform::PrintJob> job(const std::string&, int) const override {
        return {std::nullopt, "client-error-not-found"};
    }

    std::optional<std::string> problem;  // the scheduler does not answer, for this reason
    std::vector<platform::PrintQueue> queueList;
    std::string defaultName;
};

class RecordingClipboard : public platform::Clipboard {
  public:
    bool setText(const std::string& text) override {
        copied.push_back(text);
        return true;
    }
    std::vector<std::string> copied;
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
        services.printSystem = &printSystem;
        services.clipboard = &clipboard;
    }
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    ScriptedAlertPresenter alerts;
    RecordingApplication application;
    FakeInterfaceList interfaces;
    FakeScriptHost scripts;
    PlayedUiQueue queue;  // a ManualUiQueue that tells a waiting test of each post
    platform::InlineWaiter waiter;
    ScriptedPrintSystem printSystem;
    RecordingClipboard clipboard;
    app::Services services;
};

}  // namespace bx::test
