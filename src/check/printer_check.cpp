/*
 * Finds out step by step whether a job can get from the user's print dialog to the print server,
 * and reports the outcome as text or JSON. runAll() walks kSteps in order and lets run() carry out
 * each step or mark it as not run when something it builds on is absent. Steps share state in the
 * object: done_ holds the earlier outcomes, queue() leaves ourQueue_ for defaultPrinter(), and
 * preferences() leaves settings_ for printServer(). So a step that supplies state must stand
 * before the one that uses it. The report functions at the end work on the finished results alone.
 */
#include "check/printer_check.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "net/web_api.h"
#include "platform/child_process.h"
#include "platform/file_bytes.h"
#include "settings/octet_address.h"
#include "settings/secret_keys.h"
#include "settings/setting_keys.h"

namespace bx::check {

namespace t = app::text;
namespace k = settings::key;

// runAll() follows this order, so it carries the dependencies: Queue after PrintSystem,
// PrintServer after Preferences, DefaultPrinter after Queue. The short names are the "id" values
// of jsonReport(), so whoever reads that JSON sees a renamed one.
const std::array<StepDefinition, 7> kSteps = {{
    {StepId::PrintSystem, "print-system", t::CheckStepPrintSystem},
    {StepId::Queue, "queue", t::CheckStepQueue},
    {StepId::Backend, "backend", t::CheckStepBackend},
    {StepId::Spool, "spool", t::CheckStepSpool},
    {StepId::Preferences, "preferences", t::CheckStepPreferences},
    {StepId::PrintServer, "print-server", t::CheckStepPrintServer},
    {StepId::DefaultPrinter, "default-printer", t::CheckStepDefaultPrinter},
}};

const StepDefinition& definition(StepId id) {
    for (const auto& step : kSteps) {
        if (step.id == id) return step;
    }
    // An id with no entry gets the first step's definition, so callers can use the result without
    // a test.
    return kSteps.front();
}

namespace {

constexpr const char* kBackendName = "lintora";
constexpr const char* kDevicePrefix = "lintora:";

// The form of std::equal that takes both ends finds names of different lengths unequal and never
// reads past the shorter one.
bool sameName(std::string_view a, std::string_view b) {
    // CUPS compares queue names without regard to ASCII case.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Folded by hand so that the locale plays no part: 'Q' (81) becomes 'q' (113), and bytes
        // outside A to Z stay as they are.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

bool isOurs(const platform::PrintQueue& queue) {
    // rfind with position 0 can only match at the start, so a URI that merely contains the prefix
    // further on does not count.
    return queue.deviceUri.rfind(kDevicePrefix, 0) == 0;
}

// A missing file, an unreadable one and an empty first line all give "", so callers must take ""
// as nothing recorded.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return line;
}

// "12.3 GB", "512 MB", "900 KB": sizes in the units people read (powers of 1000).
std::string sizeText(std::uint64_t bytes) {
    constexpr double kKilo = 1000.0;
    const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Stops at the last unit however large the value is. 1536000 bytes are divided twice, to 1536
    // and then 1.536, and show as "1.5 MB"; below 1000 the byte count is shown whole.
    while (value >= kKilo && unit + 1 < std::size(units)) {
        value /= kKilo;
        ++unit;
    }
    return unit == 0 ? fmt::format("{} B", bytes) : fmt::format("{:.1f} {}", value, units[unit]);
}

bool isFlag(const std::string& value) {
    return value == "0" || value == "1";
}

bool isDigits(const std::string& value) {
    // The test for empty is needed because all_of is true for an empty range.
    return !value.empty() &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The handed-out address and port as the setup window writes them: filled up with blanks to 15
// and 5 characters.
std::string withoutBlanks(std::string value) {
    while (!value.empty() && value.back() == ' ') value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
}

// Ties a preferences key to the test its value must pass. preferences() reports an absent or empty
// value as missing before it calls the test, so the tests there only see text.
struct KeyRule {
    const char* key;
    bool (*valid)(const std::string& value);
};

// Accepts whatever value is present; it is for keys where nothing more can be said about the form.
bool nonEmpty(const std::string& value) {
    return !value.empty();
}
bool port(const std::string& value) {
    return net::isPortNumber(withoutBlanks(value));
}
bool address(const std::string& value) {
    return net::isDottedIPv4(withoutBlanks(value));
}
bool octet(const std::string& value) {
    // The order matters: std::stoi throws on text without digits and on numbers too large for int,
    // and the first two tests rule out both. "255" passes, "256" fails on its value and "1000" on
    // its length.
    return isDigits(value) && value.size() <= 3 && std::stoi(value) <= 255;
}

// The keys the driver reads to send a job on: the print server, the address the server handed
// out, the scheme, the print user ID and whether a proxy is used.
constexpr KeyRule kDriverKeys[] = {
    {k::ServerName, nonEmpty}, {k::ServerPort, port}, {k::UseHttps, isFlag}, {k::UID, isDigits},
    {k::LastIP, address},      {k::LastIPPort, port}, {k::UseProxy, isFlag},
};
// With UseProxy "1", the proxy's address and port as well.
constexpr KeyRule kProxyKeys[] = {
    {k::ProxyIP1, octet}, {k::ProxyIP2, octet}, {k::ProxyIP3, octet},
    {k::ProxyIP4, octet}, {k::ProxyPort, port},
};

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// Sentences one after another: a space after a Latin full stop, none after an ideographic one.
std::string sentences(const std::vector<std::string>& parts) {
    constexpr std::string_view ideographicEnds[] = {"\u3002", "\uff01", "\uff1f"};  // 。！？
    std::string text;
    for (const auto& part : parts) {
        // Looks at the end of the text gathered so far, that is at the sentence before this one,
        // to decide whether a space is due.
        const bool closed = std::any_of(std::begin(ideographicEnds), std::end(ideographicEnds),
                                        [&](std::string_view end) { return text.ends_with(end); });
        if (!text.empty() && !closed) text += ' ';
        text += part;
    }
    return text;
}

// A missing key and an empty value look the same to the caller. Where the difference matters,
// search the dictionary directly.
std::string valueOf(const platform::StringDictionary& settings, const char* key) {
    auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

}  // namespace

std::optional<platform::PrintQueue> findOurQueue(const std::vector<platform::PrintQueue>& queues,
                                                 const std::string& stateFolder) {
    // The queue the install recorded when it prints through our backend, else the first of ours.
    const std::string recorded = firstLine(stateFolder + "/last-queue");
    // Points into the caller's vector while the loop runs; the return copies the queue, so the
    // result does not depend on that vector.
    const platform::PrintQueue* ours = nullptr;
    for (const auto& queue : queues) {
        if (!isOurs(queue)) continue;
        // The first queue of ours is taken at once and gives way only to the recorded one. With A
        // and B both ours and "b" recorded, A is taken and then replaced by B; with a recorded
        // name that no longer exists, A stays.
        if (!ours || (!recorded.empty() && sameName(queue.name, recorded))) ours = &queue;
    }
    if (!ours) return std::nullopt;
    return *ours;
}

// The free space in bytes below which spool() fails. It reads the same limits file as the backend,
// so the file's name, its "key=value" form and the MiB unit must stay alike in both.
std::uint64_t spoolFreeSpaceFloor(const std::string& stateFolder) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    std::string megabytes = settings::kDefaultSpoolMinFreeMB;
    std::ifstream in(stateFolder + "/spool-limits");
    const std::string prefix = std::string(k::SpoolMinFreeMB) + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::string value = line.substr(prefix.size());
        // An empty, non-numeric or overlong value leaves the default in force, as in the backend's
        // limit(). Nine digits at most also keep the product below within 64 bits: 999999999 MiB
        // is about 1.05e15 bytes.
        if (isDigits(value) && value.size() <= 9) megabytes = value;
    }
    // A limit of "0" gives a floor of 0, and no amount of free space is below that.
    return std::stoull(megabytes) * kMiB;
}

Places Places::forThisComputer(const platform::Environment& environment) {
    Places places;
#if defined(__APPLE__)
    places.backendFolder = "/usr/libexec/cups/backend";
    places.backendUser = "_lp";
#else
    places.backendFolder = "/usr/lib/cups/backend";
    places.backendUser = "lp";
#endif
    // This and the state folder are the backend's own defaults in lintora.cpp; a change there must
    // be made here too, or the check looks at folders that the backend does not use.
    places.spoolFolder = "/var/spool/lintora";
    places.stateFolder = "/var/lib/bexomer";
    places.userPreferences =
        environment.homeDirectory + "/Library/Preferences/" + settings::kPreferencesFileName;
    places.systemPreferences =
        std::string("/Library/Preferences/") + settings::kPreferencesFileName;
    return places;
}

PrinterCheck::PrinterCheck(CheckContext context) : context_(std::move(context)) {}

std::string PrinterCheck::text(const char* key) const {
    return context_.strings.localizedString(key, "");
}

// Runs every step, even after a failure, so that one pass shows all that is wrong. Each result
// goes to the callback, if there is one, as soon as its step ends.
std::vector<StepResult> PrinterCheck::runAll(
    const std::function<void(const StepResult&)>& finished) {
    // Cleared so that a second run on the same object judges nothing by the queue, settings or
    // outcomes of the first.
    done_.clear();
    ourQueue_.reset();
    settings_.reset();
    for (const auto& step : kSteps) {
        StepResult result = run(step.id);
        // The step methods leave the id unset; the reports need it to find the step's title and
        // name.
        result.id = step.id;
        // Recorded before the next step starts, because run() looks up earlier outcomes here.
        done_.push_back(result);
        if (finished) finished(result);
    }
    return done_;
}

StepResult PrinterCheck::run(StepId id) {
    // Counts a step that was not run as failed too. A step with no result yet counts as not
    // failed, so the answer is only right when the steps run in the order of kSteps.
    auto failed = [&](StepId earlier) {
        for (const auto& result : done_) {
            if (result.id == earlier && result.outcome != Outcome::Passed) return true;
        }
        return false;
    };
    switch (id) {
        case StepId::PrintSystem:
            return printSystem();
        case StepId::Queue:
            if (failed(StepId::PrintSystem)) return notRun(id, StepId::PrintSystem);
            return queue();
        // This step and the spool's look at files and folders, not at the scheduler, so they run
        // even when the print system is down.
        case StepId::Backend:
            return backend();
        case StepId::Spool:
            return spool();
        case StepId::Preferences:
            return preferences();
        case StepId::PrintServer:
            // It needs settings to check with; one readable copy will do.
            if (!settings_) return notRun(id, StepId::Preferences);
            return printServer();
        case StepId::DefaultPrinter:
            if (failed(StepId::PrintSystem)) return notRun(id, StepId::PrintSystem);
            // Asks for the queue itself and not for the Queue step's success: a queue that is
            // stopped or refuses jobs was still found, and whether it is the default can still be
            // told.
            if (!ourQueue_) return notRun(id, StepId::Queue);
            return defaultPrinter();
    }
    return {};
}

// The detail names, by its title, the step that has to succeed first, so the user knows which
// problem to solve.
StepResult PrinterCheck::notRun(StepId id, StepId failedFirst) const {
    StepResult result;
    result.id = id;
    result.outcome = Outcome::NotRun;
    result.detail = app::filledText(text(t::CheckNotRun), text(definition(failedFirst).titleKey));
    return result;
}

StepResult PrinterCheck::printSystem() {
    StepResult result;
    if (auto problem = context_.printSystem->schedulerProblem()) {
        result.outcome = Outcome::Failed;
        result.detail = app::filledText(text(t::CheckPrintSystemDown), *problem);
        return result;
    }
    result.outcome = Outcome::Passed;
    result.detail = text(t::CheckPrintSystemOk);
    return result;
}

StepResult PrinterCheck::queue() {
    StepResult result;
    // Set to Failed at the start, here and in the steps below, so that each early return is a
    // failure and only the last lines can make it a pass.
    result.outcome = Outcome::Failed;
    auto answer = context_.printSystem->queues();
    if (!answer.value) {
        result.detail = app::filledText(text(t::CheckPrintSystemDown), answer.error);
        return result;
    }
    const auto found = findOurQueue(*answer.value, context_.places.stateFolder);
    // Points into found, which must therefore live as long as ours is used.
    const platform::PrintQueue* ours = found ? &*found : nullptr;
    if (!ours) {
        result.detail = text(t::CheckQueueGone);
        return result;
    }
    // Stored before the state is judged, so that defaultPrinter() can run for a stopped queue as
    // well.
    ourQueue_ = ours->name;
    // CUPS's own words, when it gave any.
    const std::string reason =
        !ours->stateMessage.empty()
            ? ours->stateMessage
            : (ours->stateReasons.empty() ? std::string() : ours->stateReasons.front());
    // Comes before the test for accepting, so a queue that is both stopped and refusing jobs is
    // reported as stopped, with the reason.
    if (ours->state == platform::PrintQueue::State::Stopped) {
        // The name is passed twice because the values fill the text's placeholders in order. The
        // "-" stands in when CUPS gave no reason.
        result.detail = app::filledText(text(t::CheckQueueStopped),
                                        {ours->name, reason.empty() ? "-" : reason, ours->name});
        return result;
    }
    if (!ours->accepting) {
        result.detail = app::filledText(text(t::CheckQueueNotAccepting), {ours->name, ours->name});
        return result;
    }
    result.outcome = Outcome::Passed;
    result.detail = app::filledText(text(t::CheckQueueOk), ours->name);
    return result;
}

StepResult PrinterCheck::backend() {
    StepResult result;
    result.outcome = Outcome::Failed;
    const std::string path = context_.places.backendFolder + "/" + kBackendName;
    struct stat info {};
    // lstat looks at the entry itself, so a link in the backend's place is seen as a link and
    // fails the test for a regular file below, whatever it points to.
    if (lstat(path.c_str(), &info) != 0) {
        result.detail = app::filledText(text(t::CheckBackendMissing), path);
        return result;
    }
    // CUPS runs a backend only when root owns it and no one else may change it.
    if (!S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        result.detail = app::filledText(text(t::CheckBackendNotRoots), path);
        return result;
    }
    // Called without arguments a backend lists its devices: it runs and changes nothing.
    auto run = platform::runChildProcess({path});
    // The output must hold the device line that main() in lintora.cpp prints when it gets no
    // arguments ("direct lintora:/ ..."). Another program under the same name that exits with 0
    // does not pass.
    if (!(info.st_mode & S_IXUSR) || !run.exited || run.exitStatus != 0 ||
        run.standardOutput.find(kDevicePrefix) == std::string::npos) {
        result.detail = app::filledText(text(t::CheckBackendNotRunnable), path);
        return result;
    }
    result.outcome = Outcome::Passed;
    result.detail = app::filledText(text(t::CheckBackendOk), path);
    return result;
}

StepResult PrinterCheck::spool() {
    StepResult result;
    result.outcome = Outcome::Failed;
    const Places& places = context_.places;
    const std::string& folder = places.spoolFolder;
    struct stat info {};
    // A link to a folder counts as missing here, since lstat does not follow it.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        result.detail = app::filledText(text(t::CheckSpoolMissing), folder);
        return result;
    }
    // The backend runs as CUPS's user unless only root may run it (then as root).
    uid_t uid = 0;
    gid_t gid = 0;
    std::string user = "root";
    struct stat backend {};
    const std::string backendPath = places.backendFolder + "/" + kBackendName;
    // Mode 0700 has no bit for group or others (0700 & 0077 is 0), so the backend counts as
    // root's; 0755 leaves 0055, so it runs as CUPS's user. A missing backend is treated like the
    // second case.
    const bool runsAsRoot =
        lstat(backendPath.c_str(), &backend) == 0 && (backend.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    if (!runsAsRoot) {
        user = places.backendUser;
        // getpwnam returns storage that a later call may overwrite, so the two ids are copied out
        // at once and the pointer is not kept.
        const struct passwd* entry = getpwnam(user.c_str());
        if (!entry) {
            result.detail = app::filledText(text(t::CheckSpoolUnwritable), {folder, user});
            return result;
        }
        uid = entry->pw_uid;
        gid = entry->pw_gid;
    }
    const auto mode = info.st_mode;
    // Follows the system's rule that one class of bits alone decides: the owner's if the user owns
    // the folder, else the group's, else the others'. A folder of mode 0577 owned by the user is
    // thus not writable for him, though it is for others. Creating a file needs both the write and
    // the search bit. For the group, only the user's primary group is compared.
    const bool writable =
        uid == 0 || (info.st_uid == uid && (mode & S_IWUSR) && (mode & S_IXUSR)) ||
        (info.st_uid != uid && info.st_gid == gid && (mode & S_IWGRP) && (mode & S_IXGRP)) ||
        (info.st_uid != uid && info.st_gid != gid && (mode & S_IWOTH) && (mode & S_IXOTH));
    if (!writable) {
        result.detail = app::filledText(text(t::CheckSpoolUnwritable), {folder, user});
        return result;
    }
    struct statvfs space {};
    if (statvfs(folder.c_str(), &space) != 0) {
        result.detail = app::filledText(text(t::CheckSpoolMissing), folder);
        return result;
    }
    // What an ordinary user may still write: the backend is one unless it runs as root.
    const std::uint64_t blocks = runsAsRoot ? space.f_bfree : space.f_bavail;
    // statvfs counts blocks in units of f_frsize, not f_bsize. 500000 blocks of 4096 bytes are
    // 2048000000 bytes, shown as "2.0 GB".
    const std::uint64_t free = blocks * static_cast<std::uint64_t>(space.f_frsize);
    const std::uint64_t floor = spoolFreeSpaceFloor(places.stateFolder);
    if (free < floor) {
        result.detail =
            app::filledText(text(t::CheckSpoolFull), {folder, sizeText(free), sizeText(floor)});
        return result;
    }
    result.outcome = Outcome::Passed;
    result.detail = app::filledText(text(t::CheckSpoolOk), {folder, sizeText(free)});
    return result;
}

StepResult PrinterCheck::preferences() {
    StepResult result;
    result.outcome = Outcome::Failed;
    // Problems of both copies are gathered and told together, so a fault in the user's copy does
    // not hide one in the system's.
    std::vector<std::string> problems;
    for (const std::string& path :
         {context_.places.userPreferences, context_.places.systemPreferences}) {
        // Run as root under sudo this is the user's folder: a link of the user's there must not
        // lead root to a file only root may read, whose server would then get its print user ID.
        const platform::FileInOwnersFolder file = platform::lookInOwnersFolder(path);
        if (file.missing) {
            problems.push_back(app::filledText(text(t::CheckPreferencesMissing), path));
            continue;
        }
        // A file that exists but gave no bytes and one whose content does not parse both end up as
        // unreadable.
        auto settings = file.bytes ? platform::parseStringDictionary(*file.bytes) : std::nullopt;
        if (!settings) {
            problems.push_back(app::filledText(text(t::CheckPreferencesUnreadable), path));
            continue;
        }
        // Keeps the first copy that parses, the user's before the system's, even when keys in it
        // are missing or invalid. printServer() therefore has to cope with incomplete settings.
        if (!settings_) settings_ = *settings;
        std::vector<KeyRule> rules(std::begin(kDriverKeys), std::end(kDriverKeys));
        // Proxy keys left over from an earlier setup are not judged while the proxy is off. A
        // value such as "2" does not bring them in either; it is reported as an invalid UseProxy.
        if (valueOf(*settings, k::UseProxy) == "1") {
            rules.insert(rules.end(), std::begin(kProxyKeys), std::end(kProxyKeys));
        }
        std::vector<std::string> missing;
        std::vector<std::string> invalid;
        for (const auto& rule : rules) {
            auto found = settings->find(rule.key);
            // An empty value counts as missing, so one key never appears in both lists.
            if (found == settings->end() || found->second.empty()) {
                missing.push_back(rule.key);
            } else if (!rule.valid(found->second)) {
                invalid.push_back(rule.key);  // its name only: the value may be the print user ID
            }
        }
        if (!missing.empty()) {
            problems.push_back(app::filledText(text(t::CheckPreferencesKeysMissing),
                                               {path, joined(missing, ", ")}));
        }
        if (!invalid.empty()) {
            problems.push_back(app::filledText(text(t::CheckPreferencesKeysInvalid),
                                               {path, joined(invalid, ", ")}));
        }
    }
    if (!problems.empty()) {
        result.detail = sentences(problems);
        return result;
    }
    result.outcome = Outcome::Passed;
    result.detail = text(t::CheckPreferencesOk);
    return result;
}

// Turns a transfer's outcome into the part of the way that failed, so that the message can name
// the server, the proxy or the certificate. None means an HTTP answer with a 2xx status, not that
// its content was usable.
ServerStage stageOfTransfer(int curlResult, bool proxyInUse, long status, long proxyStatus) {
    if (curlResult == CURLE_OK) {
        // Tested before the general range, or a proxy's demand for a login (407) would be put down
        // to the server as an HTTP status.
        if (status == 407) return ServerStage::Proxy;
        // A redirect that was not followed, such as 302, is a failure as well.
        if (status < 200 || status >= 300) return ServerStage::HttpStatus;
        return ServerStage::None;
    }
    switch (curlResult) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return ServerStage::NameLookup;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            return ServerStage::Proxy;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return ServerStage::Tls;
        default:
            break;
    }
    // A tunnel the proxy refused, or a proxy that cannot be reached at all.
    if (proxyStatus >= 300) return ServerStage::Proxy;
    // With a proxy in use curl connects to the proxy and not to the server, so a refused
    // connection is the proxy's.
    if (proxyInUse && curlResult == CURLE_COULDNT_CONNECT) return ServerStage::Proxy;
    // Whatever has no stage of its own, a timeout for instance, is told as a failure to connect.
    return ServerStage::Connect;
}

// Makes two requests: the first asks the configured server for the address it hands out, the
// second logs the print user ID in at that address. Each is judged first as a transfer and then by
// its content, and the first failure ends the step.
StepResult PrinterCheck::printServer() {
    StepResult result;
    result.outcome = Outcome::Failed;
    // run() calls this only when settings_ holds a copy; without one this would be undefined
    // behaviour.
    const platform::StringDictionary& settings = *settings_;
    const std::string serverName = valueOf(settings, k::ServerName);
    const std::string port = withoutBlanks(valueOf(settings, k::ServerPort));
    const std::string server = fmt::format("{}:{}", serverName, port);
    // "http" only for exactly "0", as everywhere else.
    const std::string scheme = valueOf(settings, k::UseHttps) == "0" ? "http" : "https";
    const bool proxyInUse = valueOf(settings, k::UseProxy) == "1";
    // Put together even when no proxy is used; the UseProxy value goes along in the ProxyValues
    // below.
    const std::string proxyAddress = fmt::format(
        "{}:{}",
        settings::octetAddress({valueOf(settings, k::ProxyIP1), valueOf(settings, k::ProxyIP2),
                                valueOf(settings, k::ProxyIP3), valueOf(settings, k::ProxyIP4)}),
        valueOf(settings, k::ProxyPort));
    // Holds the proxy's user name and password. None of the details made in this step contains
    // them or the print user ID, and it should stay so, because the details end up in the reports.
    const net::ProxyValues proxy{
        valueOf(settings, k::UseProxy), proxyAddress,
        fmt::format("{}:{}", valueOf(settings, k::UserName), valueOf(settings, k::Password))};

    auto fail = [&](ServerStage stage, const char* key, std::initializer_list<std::string> values) {
        result.stage = stage;
        result.detail = app::filledText(text(key), values);
        return result;
    };
    // The default case also takes stage None, which comes here when the status was 2xx but the
    // reply does not count as answered; it is told as a connection failure.
    auto transferFailure = [&](int curlResult, long status, long proxyStatus) {
        const ServerStage stage = stageOfTransfer(curlResult, proxyInUse, status, proxyStatus);
        switch (stage) {
            case ServerStage::NameLookup:
                return fail(stage, t::CheckServerNameLookup, {serverName});
            case ServerStage::Proxy:
                return fail(stage, t::CheckServerProxy, {proxyAddress});
            case ServerStage::Tls:
                return fail(stage, t::CheckServerTls, {server});
            case ServerStage::HttpStatus:
                return fail(stage, t::CheckServerHttpStatus, {server, std::to_string(status)});
            default:
                return fail(ServerStage::Connect, t::CheckServerConnect, {server});
        }
    };

    // This computer's address, as the setup window sends it.
    std::string localIP;
    // Without an interface list, or when the list cannot be read, localIP stays empty and the step
    // ends as NoAddress before anything is sent.
    if (auto list = context_.interfaces ? context_.interfaces->addresses() : std::nullopt) {
        for (const auto& entry : *list) {
            if (entry.hasAddress && entry.ipv4 && platform::isWiredOrWireless(entry.name)) {
                localIP = *entry.ipv4;
                // The first wired or wireless interface with an IPv4 address wins, in the order of
                // the list.
                break;
            }
        }
    }
    if (localIP.empty()) return fail(ServerStage::NoAddress, t::CheckServerNoAddress, {});

    const auto handedOut = net::getServerIP(context_.environment, scheme, serverName, port, localIP,
                                            proxy, context_.stop);
    const ServerStage first =
        stageOfTransfer(handedOut.result, proxyInUse, handedOut.status, handedOut.proxyStatus);
    // Both conditions must hold before the answer's fields are worth reading: a clean transfer and
    // a reply that counts as answered.
    if (first != ServerStage::None || !handedOut.answered) {
        return transferFailure(handedOut.result, handedOut.status, handedOut.proxyStatus);
    }
    const std::string serverIP = handedOut.serverIP.value_or("");
    // A reply that claims success is still refused when its address or port is malformed or
    // absent, since the login below is sent to that address.
    if (!handedOut.success || !net::isDottedIPv4(serverIP) ||
        !net::isPortNumber(handedOut.port.value_or(""))) {
        return fail(ServerStage::Answer, t::CheckServerAnswer, {server, handedOut.code});
    }

    const auto login = net::vorundUserLogin(context_.environment, scheme, serverIP, port,
                                            valueOf(settings, k::UID), proxy, context_.stop);
    const ServerStage second =
        stageOfTransfer(login.result, proxyInUse, login.status, login.proxyStatus);
    if (second != ServerStage::None || !login.answered) {
        return transferFailure(login.result, login.status, login.proxyStatus);
    }
    if (!login.success) return fail(ServerStage::Login, t::CheckServerLoginRefused, {login.code});

    result.outcome = Outcome::Passed;
    result.detail = app::filledText(text(t::CheckServerOk), server);
    return result;
}

StepResult PrinterCheck::defaultPrinter() {
    StepResult result;
    result.outcome = Outcome::Failed;
    // Relies on run() having made sure that a queue was found.
    const std::string& ours = *ourQueue_;
    auto answer = context_.printSystem->userDefault();
    // No value means that the question could not be answered; an empty name, handled next, means
    // that no default is set.
    if (!answer.value) {
        result.detail = app::filledText(text(t::CheckPrintSystemDown), answer.error);
        return result;
    }
    if (answer.value->empty()) {
        result.detail = app::filledText(text(t::CheckDefaultNone), {ours, ours});
        return result;
    }
    if (!sameName(*answer.value, ours)) {
        result.detail = app::filledText(text(t::CheckDefaultOther), {*answer.value, ours, ours});
        return result;
    }
    result.outcome = Outcome::Passed;
    result.detail = app::filledText(text(t::CheckDefaultOk), ours);
    return result;
}

// A step that was not run counts against the whole. An empty list passes, as all_of is true for no
// elements.
bool allPassed(const std::vector<StepResult>& results) {
    return std::all_of(results.begin(), results.end(),
                       [](const StepResult& r) { return r.outcome == Outcome::Passed; });
}

std::string reportLine(const StepResult& result, const platform::StringTable& strings) {
    auto text = [&](const char* key) { return strings.localizedString(key, ""); };
    const char* mark = result.outcome == Outcome::Passed   ? t::CheckMarkPassed
                       : result.outcome == Outcome::Failed ? t::CheckMarkFailed
                                                           : t::CheckMarkNotRun;
    return app::filledText(text(t::CheckLine),
                           {text(mark), text(definition(result.id).titleKey), result.detail});
}

std::string textReport(const std::vector<StepResult>& results,
                       const platform::StringTable& strings) {
    std::string report;
    for (const auto& result : results) report += reportLine(result, strings) + "\n";
    report += strings.localizedString(
        allPassed(results) ? t::CheckSummaryPassed : t::CheckSummaryFailed, "");
    report += "\n";
    return report;
}

std::string jsonReport(const std::vector<StepResult>& results) {
    // Made an array explicitly, so that no results give [] and not null. The ordered type keeps
    // the keys in the order written here.
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const auto& result : results) {
        steps.push_back({{"id", definition(result.id).name},
                         {"ok", result.outcome == Outcome::Passed},
                         {"detail", result.detail}});
    }
    nlohmann::ordered_json report = {{"ok", allPassed(results)}, {"steps", steps}};
    // Everything goes on one line. Messages from CUPS or paths may hold bytes that are not valid
    // UTF-8; with the replace handler they become U+FFFD, where the default handler would throw.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Lists the settings as "key = value" lines for people to read. isSecretKey() alone decides what
// is hidden, so a new secret key has to be known there before it is stored.
std::string maskedSettings(const platform::StringDictionary& settings,
                           const platform::StringTable& strings) {
    std::string text;
    const std::string set = strings.localizedString(t::CheckValueMasked, "");
    for (const auto& [key, value] : settings) {
        // An empty secret is shown as empty and not masked, so that one can see it was never set.
        text += fmt::format("{} = {}\n", key,
                            settings::isSecretKey(key) && !value.empty() ? set : value);
    }
    return text;
}

}  // namespace bx::check
