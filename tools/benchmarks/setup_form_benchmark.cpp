// Filling the setup form: every lookup initWindow makes, each re-reading its property list (the
// lookup keeps no cache, so a save is seen at once), plus the texts from the string table.

#include <benchmark/benchmark.h>

#include "app/edition.h"
#include "platform/log.h"
#include "platform/string_table.h"
#include "setup/view_controller.h"
#include "support/fakes.h"
#include "support/test_environment.h"

namespace bx {
namespace {

// Installed preferences as the setup window saves them.
const platform::OrderedStringDictionary kSavedPreferences = {{"PrinterDescription", "Office PDF"},
                                                             {"ServerName", "print.example.test"},
                                                             {"ServerPort", "443"},
                                                             {"UseHttps", "1"},
                                                             {"UseProxy", "1"},
                                                             {"ProxyIP1", "192"},
                                                             {"ProxyIP2", "0"},
                                                             {"ProxyIP3", "2"},
                                                             {"ProxyIP4", "8"},
                                                             {"ProxyPort", "3128"},
                                                             {"UserName", "proxyuser"},
                                                             {"Password", "secret"},
                                                             {"UID", "10001"},
                                                             {"LastIP", "192.0.2.20"},
                                                             {"LastIPPort", "8580"}};

enum Case : int64_t {
    Installer,         // the initial configuration alone
    SettingsSaved,     // installed preferences holding every key
    SettingsNotSaved,  // no installed preferences: each lookup tries them, then the initial file
};

void BM_SetupFormFill(benchmark::State& state) {
    const auto which = static_cast<Case>(state.range(0));
    test::TestEnvironment env;
    env.copyResource("InitConfig.plist");
    env.copyResource("en.lproj");
    if (which == SettingsSaved) env.setInstalledPreferences(kSavedPreferences);

    test::FakeServices fakes;
    fakes.services.edition = which == Installer ? app::Edition::Installer : app::Edition::Settings;
    fakes.services.environment = env.environment();
    fakes.services.strings = platform::StringTable::load(env.environment().bundle, {"en"});
    setup::ViewController controller(fakes.services);

    for (auto _ : state) {
        controller.initWindow();
        benchmark::DoNotOptimize(controller.txtPrintUserID.text());
    }
    state.SetLabel(which == Installer       ? "installer"
                   : which == SettingsSaved ? "settings, saved preferences"
                                            : "settings, nothing saved yet");
}
BENCHMARK(BM_SetupFormFill)
    ->Arg(Installer)
    ->Arg(SettingsSaved)
    ->Arg(SettingsNotSaved)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bx
