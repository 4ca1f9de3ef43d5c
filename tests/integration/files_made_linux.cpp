/*
 * Collects names through inotify: the watches are in place before the run and the kernel queues
 * its events, which are read afterwards, so a file deleted meanwhile still shows up.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include "files_made.h"

namespace bx::test {

std::optional<std::vector<std::string>> filesMadeWhile(
    const std::vector<std::filesystem::path>& folders, const std::function<void()>& run) {
    // Non-blocking, so that read fails once the queue is drained and ends the loop instead of
    // waiting.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return std::nullopt;
    for (const auto& folder : folders) {
        if (inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            close(watch);
            return std::nullopt;
        }
    }
    run();
    std::vector<std::string> made;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            // An event without a name, such as a queue overflow, is kept as "?".
            made.emplace_back(event->len ? event->name : "?");
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    return made;
}

}  // namespace bx::test
