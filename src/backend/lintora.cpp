// CUPS backend for "lintora:" device URIs. It stands in for the cloud printer's driver: it takes
// each job as PDF and keeps it in its spool folder (/var/spool/lintora), from where the driver
// sends it on.
//
// InstallPkg.sh installs it owned by root with mode 0755, so CUPS runs it as its unprivileged
// user (lp), who owns the spool folder. It needs nothing more; mode 0700 would make CUPS run it
// as root. It starts no program: each job costs CUPS no more than the job's own bytes.
//
// Called with no arguments it lists its device; otherwise with
//   job-id user title copies options [file]
// and the document on standard input when no file is named.
//
// A job is kept as job-<id>.pdf with job-<id>.info beside it, the information first, so that a
// document the driver sees is complete and described. A file that is already there is never
// replaced (CUPS numbers jobs from 1 again when it has lost its job cache): the job is kept as
// job-<id>-2.pdf and job-<id>-2.info, or the next free number.
//
// What one job's failure does is said by the exit status alone, whatever error policy the queue
// has, so that no job ever stops the queue for the other users. The reason goes to standard
// error as an "ERROR:" line, which CUPS shows as the job's state message (lpstat -l):
//    0  (CUPS_BACKEND_OK) kept
//    5  (CUPS_BACKEND_CANCEL) this job can never be kept: its document is empty or unreadable,
//       larger than the largest job, or keeping it would leave less free space on the spool's
//       disk than the floor; the queue goes on with the next job
//    6  (CUPS_BACKEND_RETRY) the spool folder is missing or not writable, or writing into it
//       failed: an administrator can mend that, so CUPS holds the job and tries it again later
//       (JobRetryInterval, at most JobRetryLimit times, then it aborts it); the queue goes on
//    1  called with wrong arguments (never by CUPS)
//
// The limits come from /var/lib/bexomer/spool-limits, which the install and the copy script
// write from the preferences (SpoolMaxJobMB, SpoolMinFreeMB: MiB, decimal digits, 0 for none).
// A limit missing there, or a file that is missing, gives the program's default
// (settings/setting_keys.h).
//
// The floor holds whatever arrives at once: measuring the free space and writing the job happen
// under one lock on the spool folder itself (flock), which every run of this backend takes,
// whichever queue it prints for; the folder holds nothing but the jobs. The system drops the lock
// when its holder ends, however it ends, so a job that crashed never keeps the others waiting. A
// small document (the usual case) is read whole before the lock is taken, so the lock is held only
// while it is written; a larger one is written as it arrives, and jobs of other queues wait
// meanwhile.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/setting_keys.h"

namespace {

constexpr int kKept = 0;
constexpr int kUsage = 1;
constexpr int kCancel = 5;
constexpr int kRetry = 6;

constexpr std::int64_t kMiB = 1048576;
// Read before the lock is taken: a document this small is written in one go under it.
constexpr std::size_t kReadAhead = 4 << 20;
constexpr std::size_t kChunk = 1 << 16;

constexpr std::int64_t numberOf(std::string_view digits) {
    std::int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}
constexpr std::int64_t kDefaultMaxJobMB = numberOf(bx::settings::kDefaultSpoolMaxJobMB);
constexpr std::int64_t kDefaultMinFreeMB = numberOf(bx::settings::kDefaultSpoolMinFreeMB);

// The files being written, removed when the job is not kept, by a signal too (CUPS stops a
// cancelled job's backend with SIGTERM).
char dataPath[4096];
char infoPath[4096];

void removeTemporaryFiles() {
    if (dataPath[0]) unlink(dataPath);
    if (infoPath[0]) unlink(infoPath);
    dataPath[0] = infoPath[0] = '\0';
}

void onSignal(int signal) {
    if (dataPath[0]) unlink(dataPath);
    if (infoPath[0]) unlink(infoPath);
    _exit(128 + signal);
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return text;
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void say(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Up to `size` bytes, fewer only at the end of the input; nothing on an error.
std::optional<std::size_t> readSome(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// A limit in MiB from the limits file: its first line "<key>=<1 to 9 digits>", or the default.
std::int64_t limit(const std::string& file, std::string_view key, std::int64_t fallback) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fallback;
    std::string text;
    char buffer[4096];
    for (;;) {
        auto n = readSome(fd, buffer, sizeof buffer);
        if (!n || *n == 0 || text.size() > (1 << 20)) break;
        text.append(buffer, *n);
    }
    close(fd);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != '=') {
            continue;
        }
        const std::string_view value = line.substr(key.size() + 1);
        if (value.size() <= 9 && allDigits(value)) return numberOf(value);
    }
    return fallback;
}

// The bytes the backend's user may still write on the spool's disk, as df reports them.
std::optional<std::int64_t> freeBytes(const std::string& folder) {
    struct statvfs disk {};
    if (statvfs(folder.c_str(), &disk) != 0) return std::nullopt;
    return static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
}

class Backend {
  public:
    Backend(std::string job, std::string user, std::string title, std::string copies,
            std::optional<std::string> file)
        : job_(std::move(job)),
          user_(std::move(user)),
          title_(std::move(title)),
          copies_(std::move(copies)),
          file_(std::move(file)) {
        const char* spool = std::getenv("LINTORA_SPOOL_DIR");
        const char* state = std::getenv("LINTORA_STATE_DIR");
        spool_ = spool && *spool ? spool : "/var/spool/lintora";
        limitsFile_ = std::string(state && *state ? state : "/var/lib/bexomer") + "/spool-limits";
    }

    int run() {
        if (!allDigits(job_)) {
            return cancel("The job id '" + oneLine(job_) +
                          "' is not a number; the job was cancelled.");
        }
        struct stat folder {};
        if (stat(spool_.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
            access(spool_.c_str(), W_OK | X_OK) != 0) {
            return retry("The spool folder " + spool_ + " is missing or not writable; job " + job_ +
                         " will be tried again later.");
        }
        input_ = STDIN_FILENO;
        if (file_) {
            input_ = open(file_->c_str(), O_RDONLY | O_CLOEXEC);
            if (input_ < 0) {
                return cancel("The document of job " + job_ + " (" + oneLine(*file_) +
                              ") cannot be read; the job was cancelled.");
            }
        }
        maxJobMB_ = limit(limitsFile_, bx::settings::key::SpoolMaxJobMB, kDefaultMaxJobMB);
        minFreeMB_ = limit(limitsFile_, bx::settings::key::SpoolMinFreeMB, kDefaultMinFreeMB);

        // The first part of the document, before anything is measured: a whole one-page job
        // arrives here, while the lock is free for the other jobs.
        head_.reset(new char[kReadAhead]);  // not cleared first: read into at once
        auto got = readSome(input_, head_.get(), kReadAhead);
        if (!got) return writeFailure();
        headSize_ = *got;
        atEnd_ = *got < kReadAhead;

        const int lock = lockSpool();
        if (lock < 0) return writeFailure();
        const int status = keep();
        close(lock);  // after the job is complete on the disk: the next one measures it
        return status;
    }

  private:
    int keep() {
        // How much of the document may be written: no more than the largest job, and no more
        // than leaves the floor free. One byte past that shows the document is larger.
        std::optional<std::int64_t> allowed;
        if (maxJobMB_ > 0) allowed = maxJobMB_ * kMiB;
        const auto before = freeBytes(spool_);
        if (before) {
            const std::int64_t room = *before - minFreeMB_ * kMiB;
            if (room <= 0) {
                return cancel("Job " + job_ + " was cancelled: the disk of the spool folder " +
                              spool_ + " has less than " + std::to_string(minFreeMB_) +
                              " MB free.");
            }
            // What the disk spends beyond the document's bytes: its last block, the
            // information file's, and the file system's own records of a large file.
            const std::int64_t margin = 2 * 65536 + room / 512;
            const std::int64_t documentRoom = room > margin ? room - margin : 0;
            if (!allowed || documentRoom < *allowed) allowed = documentRoom;
        }

        umask(077);
        if (!temporaryFile(dataPath) || !temporaryFile(infoPath)) return writeFailure();
        const int data = open(dataPath, O_WRONLY | O_CLOEXEC);
        if (data < 0) return writeFailure();
        auto size = copyDocument(data, allowed ? std::optional(*allowed + 1) : std::nullopt);
        const bool closed = close(data) == 0;
        if (!size || !closed) return writeFailure();

        if (allowed && *size > *allowed) {
            if (maxJobMB_ > 0 && *size > maxJobMB_ * kMiB) {
                return cancel("Job " + job_ +
                              " is larger than the largest job this printer keeps (" +
                              std::to_string(maxJobMB_) + " MB); the job was cancelled.");
            }
            return belowFloor();
        }
        if (*size == 0)
            return cancel("The document of job " + job_ + " is empty; the job was cancelled.");

        const char* printer = std::getenv("PRINTER");
        const std::string info = "job=" + job_ + "\nprinter=" + oneLine(printer ? printer : "") +
                                 "\nuser=" + oneLine(user_) + "\ntitle=" + oneLine(title_) +
                                 "\ncopies=" + oneLine(copies_) + "\n";
        const int infoFile = open(infoPath, O_WRONLY | O_CLOEXEC);
        const bool written = infoFile >= 0 && writeAll(infoFile, info.data(), info.size());
        if (infoFile < 0 || !written || close(infoFile) != 0) {
            return retry("The information of job " + job_ + " cannot be written into " + spool_ +
                         "; it will be tried again later.");
        }
        // Measured again, now that the disk has spent what it spends: the margin is a guess.
        if (before) {
            const auto after = freeBytes(spool_);
            if (after && *after < minFreeMB_ * kMiB) return belowFloor();
        }
        return link();
    }

    // The first name of the job's that is free for both files; link() never replaces a file,
    // nor enters a folder, at the target.
    int link() {
        std::string name = "job-" + job_;
        for (int n = 2;; ++n) {
            const std::string info = spool_ + "/" + name + ".info";
            const std::string pdf = spool_ + "/" + name + ".pdf";
            if (::link(infoPath, info.c_str()) == 0) {
                if (::link(dataPath, pdf.c_str()) == 0) break;
                const int error = errno;
                unlink(info.c_str());
                if (error != EEXIST) return notKept();
            } else if (errno != EEXIST) {
                return notKept();
            }
            if (n > 1000) {
                return retry("The spool folder " + spool_ + " holds too many jobs numbered " +
                             job_ + "; it will be tried again later.");
            }
            name = "job-" + job_ + "-" + std::to_string(n);
        }
        removeTemporaryFiles();
        say("INFO: Job " + job_ + " kept in " + spool_ + " as " + name + ".pdf");
        return kKept;
    }

    // Waits for the spool's lock; -1 when it cannot be had.
    int lockSpool() {
        const int fd = open(spool_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd);
                return -1;
            }
        }
        return fd;
    }

    bool temporaryFile(char* path) {
        const std::string pattern = spool_ + "/.job-" + job_ + ".XXXXXX";
        if (pattern.size() >= sizeof dataPath) return false;
        char name[sizeof dataPath];
        std::memcpy(name, pattern.c_str(), pattern.size() + 1);
        const int fd = mkstemp(name);
        if (fd < 0) return false;
        close(fd);
        std::memcpy(path, name, pattern.size() + 1);
        return true;
    }

    // Writes the document, at most `most` bytes of it; its size, or nothing on a failure.
    std::optional<std::int64_t> copyDocument(int out, std::optional<std::int64_t> most) {
        std::int64_t written = 0;
        auto put = [&](const char* bytes, std::size_t size) {
            if (most)
                size = static_cast<std::size_t>(std::min<std::int64_t>(size, *most - written));
            if (!writeAll(out, bytes, size)) return false;
            written += static_cast<std::int64_t>(size);
            return true;
        };
        if (!put(head_.get(), headSize_)) return std::nullopt;
        std::vector<char> buffer(kChunk);
        while (!atEnd_ && (!most || written < *most)) {
            auto got = readSome(input_, buffer.data(), buffer.size());
            if (!got) return std::nullopt;
            if (*got < buffer.size()) atEnd_ = true;
            if (!put(buffer.data(), *got)) return std::nullopt;
        }
        return written;
    }

    int belowFloor() {
        return cancel("Job " + job_ + " was cancelled: keeping it would leave less than " +
                      std::to_string(minFreeMB_) + " MB free on the disk of the spool folder " +
                      spool_ + ".");
    }
    int writeFailure() {
        return retry("Job " + job_ + " cannot be written into the spool folder " + spool_ +
                     "; it will be tried again later.");
    }
    int notKept() {
        return retry("Job " + job_ + " cannot be kept in the spool folder " + spool_ +
                     "; it will be tried again later.");
    }
    int cancel(const std::string& why) { return fail(why, kCancel); }
    int retry(const std::string& why) { return fail(why, kRetry); }

    // Reads what is left of the document, so that the filters before us end as they should (a
    // filter killed by a closed pipe would make CUPS stop the job for "filter errors").
    int fail(const std::string& why, int status) {
        say("ERROR: " + why);
        removeTemporaryFiles();
        if (!file_) {
            char buffer[kChunk];
            while (!atEnd_) {
                auto got = readSome(STDIN_FILENO, buffer, sizeof buffer);
                if (!got || *got < sizeof buffer) atEnd_ = true;
            }
        }
        return status;
    }

    std::string job_, user_, title_, copies_;
    std::optional<std::string> file_;
    std::string spool_, limitsFile_;
    std::int64_t maxJobMB_ = kDefaultMaxJobMB, minFreeMB_ = kDefaultMinFreeMB;
    int input_ = STDIN_FILENO;
    std::unique_ptr<char[]> head_;
    std::size_t headSize_ = 0;
    bool atEnd_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        std::fputs("direct lintora:/ \"Bexomer Cloud Printer\" \"Bexomer Cloud Printer\"\n",
                   stdout);
        return kKept;
    }
    if (argc < 6 || argc > 7) {
        const char* slash = std::strrchr(argv[0], '/');
        say(std::string("Usage: ") + (slash ? slash + 1 : argv[0]) +
            " job-id user title copies options [file]");
        return kUsage;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Backend backend(argv[1], argv[2], argv[3], argv[4],
                    argc == 7 ? std::optional<std::string>(argv[6]) : std::nullopt);
    return backend.run();
}
