#include "unattended/unattended_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "app/navigation.h"
#include "app/placeholder.h"
#include "app/script_failure.h"
#include "app/services.h"
#include "app/text_keys.h"
#include "check/test_page.h"
#include "install/install_progress.h"
#include "platform/file_bytes.h"
#include "platform/log.h"
#include "platform/property_list.h"
#include "platform/ui_queue.h"
#include "platform/waiter.h"
#include "scripts/printer_installer.h"
#include "settings/managed_settings.h"
#include "settings/setting_keys.h"
#include "settings/settings_lookup.h"
#include "setup/view_controller.h"
#include "unattended/finishing_script_host.h"

namespace bx::unattended {

namespace t = app::text;

namespace {

// An alert has no one to answer it: its texts go to stderr and its first button is taken.
class WrittenAlerts : public platform::AlertPresenter {
  public:
    explicit WrittenAlerts(std::ostream& err) : err_(err) {}
    int runModal(const platform::Alert& alert) override {
        err_ << alert.messageText << '\n';
        if (!alert.informativeText.empty()) err_ << alert.informativeText << '\n';
        // The caller gets this answer at once, so a run never stops to wait for a click.
        return platform::kAlertFirstButtonReturn;
    }

  private:
    std::ostream& err_;
};

// Waits on this thread (nothing else needs it) and says what it waits for, once per status.
class ReportingWaiter : public platform::Waiter {
  public:
    explicit ReportingWaiter(std::ostream& out) : out_(out) {}
    void runAndWait(platform::Window&, const std::string& status,
                    const std::function<void()>& work) override {
        // Only a change from the previous status prints: A, A, B, A gives A, B, A. The line is
        // flushed before the work starts, so it can be read while the work blocks. An empty first
        // status equals the initial last_ and prints nothing.
        if (status != last_) out_ << status << std::endl;
        last_ = status;
        work();
    }

  private:
    std::ostream& out_;
    std::string last_;
};

class EndedApplication : public platform::Application {
  protected:
    // There is no event loop to end here; control simply goes back to runUnattended, which still
    // has to print the result and return the status.
    void endEventLoop() override {}
};

// The install the progress window would run, on this thread.
class InstallingNavigator : public app::Navigator {
  public:
    InstallingNavigator(app::Services& services, std::ostream& out)
        : services_(services), out_(out) {}
    // Called from within the form's Install click. It builds the destination, lets the form fill
    // it, then runs the install to its end before returning, so runUnattended can read the outcome
    // straight after the click.
    void performSegue(const std::string& identifier,
                      const std::function<void(app::Segue&)>& prepareForSegue) override {
        // Lives only for this call; the segue merely points at it, so nothing may keep that
        // pointer afterwards.
        install::ViewController2 destination(services_);
        app::Segue segue{identifier, &destination};
        // Has to come before the install: this callback is what puts the user ID, printer name and
        // preferences into the destination that are read below.
        prepareForSegue(segue);
        out_ << services_.text(t::InforInstallingDriver) << std::endl;
        scripts::QVPrinterInstaller installer(services_.environment, *services_.scripts);
        outcome = installer.installPkg(destination.UserID, destination.PrinterName,
                                       install::ViewController2::kUrlProtocol,
                                       destination.WrittenPreferences);
    }
    // Empty until a segue has been performed; runUnattended takes an empty value after an install
    // click as a failed install.
    std::optional<platform::ScriptOutcome> outcome;

  private:
    app::Services& services_;
    std::ostream& out_;
};

// Administrator rights were refused, or asking for them failed before the script ran.
bool rightsNotGiven(const platform::ScriptError& error) {
    // The save, install and uninstall paths share this test, so a refusal ends with
    // kNoAdministratorRights in each of them and not with their general failure status.
    return error.number == platform::kUserCanceledError ||
           error.number == platform::kAuthorizationCanceledError ||
           error.number == platform::kNotAuthorizedError ||
           error.number == platform::kInteractionNotAllowedError ||
           error.number == platform::kCannotStartError;
}

// Path and settings mean something only while status is kDone; checkPreset leaves both empty in
// its refusals, and the caller returns the status as the exit status.
struct Preset {
    int status = kDone;  // kDone when the file can be used
    std::string path;    // absolute
    platform::StringDictionary settings;
};

// Run as root, the settings decide what root installs: they are taken only from a file that root
// owns and no one else may change, in a folder of root's that no one else may change either.
// Answers the file or folder that fails this, or nothing.
std::optional<std::string> untrustedPart(const std::string& path, const struct stat& file) {
    // Two conditions, either of which fails the file or folder: an owner other than user 0, or a
    // write bit for group or others. With owner root, mode 0644 passes since 0644 & 0022 is 0,
    // while 0664 fails since 0020 remains.
    auto othersMayChange = [](const struct stat& info) {
        return info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    };
    // The file is judged by the stat the caller took from its open descriptor; it is not looked up
    // by name a second time.
    if (othersMayChange(file)) return path;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // For /etc/site/preset.plist this opens /etc/site. O_DIRECTORY makes the open fail on anything
    // but a directory, and a folder that cannot be opened or examined is answered as failing, just
    // like one with the wrong owner.
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    const bool known = descriptor >= 0 && fstat(descriptor, &info) == 0;
    if (descriptor >= 0) close(descriptor);
    if (!known || othersMayChange(info)) return folder;
    return std::nullopt;
}

// Checks the settings file and reads it, once, through the descriptor it checked.
Preset checkPreset(const std::string& given, RunContext& context) {
    std::ostream& err = *context.err;
    auto text = [&](const char* key) { return context.strings.localizedString(key, ""); };
    std::error_code ignored;
    // The error_code overload reports failure without throwing. It then yields an empty path, and
    // the next line falls back to the name as given.
    Preset preset{kDone, std::filesystem::absolute(given, ignored).string(), {}};
    if (preset.path.empty()) preset.path = given;

    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both kinds of file are then turned away by the
    // S_ISREG test below.
    const int descriptor = open(given.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A missing file counts as a mistake in the command line, so the usage follows and the status
    // is kUsage; the other failures to open end in kBadPreset. errno must be read before another
    // call can change it.
    if (descriptor < 0 && errno == ENOENT) {
        err << app::filledText(text(t::CliNoSuchFile), given) << "\n\n"
            << usage(context.edition, context.programName, context.strings) << '\n';
        return {kUsage, {}, {}};
    }
    struct stat info {};
    if (descriptor < 0 || fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string why = descriptor < 0 ? std::strerror(errno) : std::strerror(EISDIR);
        if (descriptor >= 0) close(descriptor);
        err << app::filledText(text(t::CliPresetUnreadable), {given, why}) << '\n';
        return {kBadPreset, {}, {}};
    }
    // The effective user decides, so this also applies when the program merely runs with root's
    // rights. An ordinary user's file is not held to these ownership rules.
    if (geteuid() == 0) {
        if (auto part = untrustedPart(preset.path, info)) {
            close(descriptor);
            err << app::filledText(text(t::CliPresetNotTrusted), {given, *part}) << '\n';
            return {kBadPreset, {}, {}};
        }
    }
    const auto bytes = platform::readOpenFile(descriptor);
    close(descriptor);
    // A failed read and bytes that do not parse as a string dictionary both become an empty
    // optional, and share one message and status.
    auto settings = bytes ? platform::parseStringDictionary(*bytes) : std::nullopt;
    if (!settings) {
        err << app::filledText(text(t::CliPresetNotSettings), given) << '\n';
        return {kBadPreset, {}, {}};
    }
    const auto password = settings->find(settings::key::Password);
    // Only a warning; the run goes on. Mode 0644 with a password set triggers it, mode 0600 does
    // not, and neither does a missing or empty password.
    if ((info.st_mode & (S_IRGRP | S_IROTH)) && password != settings->end() &&
        !password->second.empty()) {
        err << app::filledText(text(t::CliPresetReadableByOthers), given) << '\n';
    }
    preset.settings = std::move(*settings);
    return preset;
}

// One line of the uninstall script's report in the user's language, or nothing for a line it
// does not know.
std::optional<std::string> reportLine(const std::string& line, RunContext& context) {
    auto text = [&](const char* key) { return context.strings.localizedString(key, ""); };
    // Splits a line into its kind, one further word, and the remainder. "kept-jobs Q1 3 waiting"
    // gives kind "kept-jobs", first "Q1" and rest "3 waiting"; pieces that are absent stay empty.
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    std::string first;
    std::string rest;
    words >> first;
    std::getline(words >> std::ws, rest);
    // A kind that needs a name but came without one falls through to the end and is treated like
    // an unknown line.
    if (kind == "removed-queue" && !first.empty())
        return app::filledText(text(t::CliRemovedQueue), first);
    if (kind == "removed-backend") return text(t::CliRemovedBackend);
    if (kind == "removed-spool") return text(t::CliRemovedSpool);
    if (kind == "removed-state") return text(t::CliRemovedState);
    if (kind == "removed-system-preferences") return text(t::CliRemovedSystemPreferences);
    if (kind == "removed-user-preferences") return text(t::CliRemovedUserPreferences);
    if (kind == "restored-default" && !first.empty()) {
        return app::filledText(text(t::CliRestoredDefault), first);
    }
    if (kind == "kept-jobs" && !first.empty() && !rest.empty()) {
        return app::filledText(text(t::CliKeptJobs), {first, rest});
    }
    // The caller neither prints such a line nor counts it as a removal.
    return std::nullopt;
}

}  // namespace

int runUninstall(RunContext& context) {
    std::ostream& out = *context.out;
    std::ostream& err = *context.err;
    auto text = [&](const char* key) { return context.strings.localizedString(key, ""); };

    out << text(t::CliUninstalling) << std::endl;
    // Must be taken before the script runs, or there would be nothing to compare the later state
    // with.
    const std::string before = context.machine->snapshot();
    scripts::QVPrinterInstaller installer(context.environment, *context.scripts);
    const platform::ScriptOutcome outcome = installer.uninstallPkg();
    if (!outcome.succeeded()) {
        const platform::ScriptError error = outcome.error.value_or(platform::ScriptError{});
        // The script's own words went to the log; the reason is told in the user's language.
        // The two refusals that removed nothing at all, each with what to do.
        if (error.number == scripts::kUninstallJobsWaitStatus) {
            err << text(t::CliJobsWait) << '\n';
            return kInstallFailed;
        }
        if (error.number == scripts::kUninstallNoCupsStatus) {
            err << text(t::CliCupsNotAnswering) << '\n';
            return kInstallFailed;
        }
        err << app::filledText(text(t::CliUninstallFailed), text(app::scriptFailureKey(error)))
            << '\n';
        // Adds a second line to the failure just written and selects the more specific exit
        // status.
        if (rightsNotGiven(error)) {
            err << text(t::CliNoAdministratorRights) << '\n';
            return kNoAdministratorRights;
        }
        return kInstallFailed;
    }
    // The script says what it did; removing what the snapshot does not see (the backend, the
    // records) is a change too.
    bool removed = false;
    // A success without result text reads as an empty report, leaving the snapshots alone to
    // decide whether something changed.
    std::istringstream report(outcome.result.value_or(""));
    for (std::string line; std::getline(report, line);) {
        if (auto shown = reportLine(line, context)) {
            out << *shown << std::endl;
            // rfind with position 0 tests for a prefix. Jobs that were kept are shown to the user
            // but are no change; any other recognised line is.
            if (line.rfind("kept-jobs", 0) != 0) removed = true;
        }
    }
    out << text(t::CliUninstalled) << std::endl;
    // The second snapshot is taken only when the report named no change, because || stops at the
    // first true operand.
    const bool changed = removed || context.machine->snapshot() != before;
    out << (changed ? "changed" : "unchanged") << std::endl;
    return kDone;
}

int runUnattended(const Options& options, RunContext& context) {
    std::ostream& out = *context.out;
    std::ostream& err = *context.err;
    auto text = [&](const char* key) { return context.strings.localizedString(key, ""); };

    const app::EditionSwitch behaviour = app::editionSwitch(context.edition);
    // A copy, so the settings file's path and values affect this run only and the caller's context
    // stays as it was.
    platform::Environment environment = context.environment;
    // Without a settings file the form is filled as the window fills it.
    const settings::LookupMode mode =
        options.configPath ? behaviour.unattendedLookupMode : behaviour.lookupMode;
    const settings::ManagedSettings managed = settings::readManagedSettings(environment);
    if (options.configPath) {
        const Preset preset = checkPreset(*options.configPath, context);
        // Leaves before the form exists and before the snapshot, so a refused settings file starts
        // no install or save.
        if (preset.status != kDone) return preset.status;
        environment.initialConfiguration = preset.path;
        environment.initialSettings = preset.settings;
        out << app::filledText(text(t::CliSettingsFrom), preset.path) << std::endl;
    } else if (mode == settings::LookupMode::InitialOnly) {
        out << app::filledText(text(t::CliSettingsFrom),
                               environment.bundle.pathForResource("InitConfig", "plist")
                                   .value_or("InitConfig.plist"))
            << std::endl;
    } else {
        out << app::filledText(
                   text(t::CliSettingsFrom),
                   settings::SettingsLookup(environment, mode).installedPreferencesPath())
            << std::endl;
    }
    for (const std::string& file : managed.files) {
        out << app::filledText(text(t::CliManagedSettingsFrom), file) << std::endl;
    }
    // A key the organisation manages is forced: the settings file's own value does not count.
    if (environment.initialSettings) {
        for (const auto& [key, source] : managed.sources) {
            // Only keys present in both places are reported. This loop just tells the user and the
            // log; it does not alter the settings.
            if (!environment.initialSettings->count(key)) continue;
            out << app::filledText(text(t::CliManagedOverridesPreset), {key, source}) << std::endl;
            platform::logf("The settings file's {} is overridden by the managed preferences {}",
                           key, source);
        }
    }

    // These locals must outlive the form, since services holds plain pointers to them. The
    // navigator keeps a reference to services, so it may be created before the fields are filled
    // in, but not used before then.
    app::Services services;
    WrittenAlerts alerts(err);
    ReportingWaiter waiter(out);
    EndedApplication application;
    platform::ManualUiQueue queue;
    InstallingNavigator navigator(services, out);
    services.edition = context.edition;
    services.environment = environment;
    services.strings = context.strings;
    services.alerts = &alerts;
    services.uiQueue = &queue;
    services.waiter = &waiter;
    services.application = &application;
    services.interfaces = context.interfaces;
    services.scripts = context.scripts;
    services.navigator = &navigator;
    services.lookupMode = mode;

    const std::string before = context.machine->snapshot();
    setup::ViewController form(services);
    // Load, appear, then click is the order in which the window would drive the form; the click
    // acts on what the first two steps filled in.
    form.viewDidLoad();
    form.viewWillAppear();
    const bool installer = behaviour.unattendedInstalls;
    const setup::ActionResult result = installer ? form.clickBtnInstall() : form.clickOKButton();

    using Stop = setup::ActionResult::Stop;
    // Alerts raised by the form have already reached err through WrittenAlerts, so most branches
    // only choose the status.
    switch (result.stoppedAt) {
        case Stop::BlankField:
            return kBlankSetting;
        case Stop::ServerCheck:
            return kServerCheckFailed;
        case Stop::Save:
            // Both optionals are tested before use: a save can fail without a store result, or
            // with one that has no copy error. Such failures end in kNotSaved.
            if (result.store && result.store->copyError &&
                rightsNotGiven(*result.store->copyError)) {
                err << text(t::CliNoAdministratorRights) << '\n';
                return kNoAdministratorRights;
            }
            return kNotSaved;
        case Stop::None:
            break;
    }
    if (installer) {
        // The form reported no stop, yet no segue was performed, so no install ran and success
        // must not be claimed.
        if (!navigator.outcome) return kInstallFailed;
        if (!navigator.outcome->succeeded()) {
            const platform::ScriptError error =
                navigator.outcome->error.value_or(platform::ScriptError{});
            // The script's own words went to the log; the reason is told in the user's language.
            err << app::installFailureText(context.strings, error) << '\n';
            if (rightsNotGiven(error)) {
                err << text(t::CliNoAdministratorRights) << '\n';
                return kNoAdministratorRights;
            }
            return kInstallFailed;
        }
        out << text(t::InforInstallSuccess) << std::endl;
    } else {
        out << text(t::CliSettingsSaved) << std::endl;
    }
    out << (context.machine->snapshot() == before ? "unchanged" : "changed") << std::endl;
    return kDone;
}

namespace {

// Shared by the check and the test page. The print system and interface list are passed on as
// plain pointers, so what they point to must outlive the result.
check::CheckContext checkContext(const RunContext& context) {
    check::CheckContext checkContext;
    checkContext.environment = context.environment;
    checkContext.strings = context.strings;
    checkContext.printSystem = context.printSystem;
    checkContext.interfaces = context.interfaces;
    checkContext.places = context.checkPlaces;
    return checkContext;
}

}  // namespace

int runCheck(const Options& options, RunContext& context) {
    check::PrinterCheck printerCheck(checkContext(context));
    std::ostream& out = *context.out;
    // Lines as each step ends: a slow print server keeps the earlier ones from waiting.
    const auto results = printerCheck.runAll([&](const check::StepResult& result) {
        // With JSON asked for, nothing is printed per step, so that standard output carries just
        // the one object written after the last step.
        if (!options.json) out << check::reportLine(result, context.strings) << std::endl;
    });
    if (options.json) {
        out << check::jsonReport(results) << std::endl;
    } else {
        out << context.strings.localizedString(
                   check::allPassed(results) ? t::CheckSummaryPassed : t::CheckSummaryFailed, "")
            << std::endl;
    }
    return check::allPassed(results) ? kDone : kCheckFailed;
}

int runTestPage(const Options& options, RunContext& context) {
    *context.out << app::filledText(context.strings.localizedString(t::TestPagePrinting, ""),
                                    std::to_string(options.timeoutSeconds))
                 << std::endl;
    // Blocks until the page has arrived, failed or run out of time; the line above was flushed
    // first so the user knows how long that may take.
    const auto result =
        check::printTestPage(checkContext(context), std::chrono::seconds(options.timeoutSeconds));
    if (result.outcome == check::TestPageOutcome::Arrived) {
        *context.out << result.detail << std::endl;
        return kDone;
    }
    *context.err << result.detail << std::endl;
    // Any outcome besides Arrived and TimedOut ends in kCheckFailed.
    return result.outcome == check::TestPageOutcome::TimedOut ? kTestPageTimedOut : kCheckFailed;
}

int runWithoutWindow(const std::vector<std::string>& arguments, RunContext& context) {
    // The last argument tells the parser whether managed preferences supply at least one value.
    const ParsedArguments parsed =
        parseArguments(arguments, context.edition, context.strings,
                       !settings::readManagedSettings(context.environment).values.empty());
    if (!parsed.options) {
        *context.err << parsed.error << "\n\n"
                     << usage(context.edition, context.programName, context.strings) << '\n';
        return kUsage;
    }
    switch (parsed.options->mode) {
        case Mode::Help:
            *context.out << usage(context.edition, context.programName, context.strings) << '\n';
            return kDone;
        case Mode::Version:
            *context.out << context.programName << ' '
                         << context.environment.bundle.shortVersionString().value_or("") << '\n';
            return kDone;
        case Mode::Unattended:
        case Mode::Uninstall: {
            // Their scripts change the machine: each runs to its end, whatever the terminal does.
            FinishingScriptHost finishing(
                *context.scripts, context.strings.localizedString(app::text::CliFinishingRun, ""));
            // Only the copy gets the wrapped script host; the caller's context keeps its own. The
            // wrapper is local to this block, which is enough because both runs finish before the
            // return.
            RunContext shielded = context;
            shielded.scripts = &finishing;
            return parsed.options->mode == Mode::Unattended
                       ? runUnattended(*parsed.options, shielded)
                       : runUninstall(shielded);
        }
        case Mode::Check:
            return runCheck(*parsed.options, context);
        case Mode::TestPage:
            return runTestPage(*parsed.options, context);
        // Opening a window is the caller's business, so this mode reaches the final return and is
        // answered with kUsage.
        case Mode::Window:
            break;
    }
    return kUsage;
}

}  // namespace bx::unattended
