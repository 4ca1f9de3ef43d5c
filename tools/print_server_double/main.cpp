// print-server-double: the print server's web API on loopback, answering with defaults, for
// trying the programs out without a real print server.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "print_server_double.h"

namespace {

// Goes to standard error for --help as well; the exit status main returns tells the cases apart, 0
// for --help and 2 for a bad argument.
void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--host ADDRESS] [--port N] [--https --cert FILE --key FILE]\n"
                 "          [--dingtalk-port N] [--scenario NAME] [--scan-automatically]\n"
                 "  --host ADDRESS        address to listen on (default 127.0.0.1)\n"
                 "  --port N              port to listen on (default 8580, 0 for any free port)\n"
                 "  --https               serve HTTPS with the PEM certificate and key given\n"
                 "  --dingtalk-port N     also stand in for the DingTalk open-API host on\n"
                 "                        127.0.0.1:N (the build's DingTalk host value)\n"
                 "  --scenario NAME       how getUidByCode answers a QR sign-in: success,\n"
                 "                        errcode, missing-email or server-error\n"
                 "  --scan-automatically  the QR sign-in page moves on by itself\n",
                 program);
}

// Accepts a whole decimal number from 0 to 65535 and leaves port untouched otherwise. strtol stops
// at the first character it can't use, so "8580x" fails on the leftover "x", an empty text fails
// because end never moved, and "70000" fails on the range.
bool parsePort(const char* text, int& port) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

// Returns 2 for bad arguments, 1 when a server cannot start and 0 after a signal or --help.
int main(int argc, char** argv) {
    bx::tools::PrintServerDouble::Options options;
    options.port = 8580;
    bool https = false;
    int dingTalkPort = -1;
    bx::tools::QrSignInSettings qr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i on to the option's value, so the loop doesn't read the value as an option. At
        // the end of the arguments it gives null and leaves i alone.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--https") {
            https = true;
        } else if (arg == "--dingtalk-port") {
            const char* value = next();
            if (!value || !parsePort(value, dingTalkPort)) {
                usage(argv[0]);
                return 2;
            }
        } else if (arg == "--scenario") {
            const char* value = next();
            // A missing value and an unknown name both end as nullopt, so one check covers them.
            const auto scenario = value ? bx::tools::qrScenarioNamed(value) : std::nullopt;
            if (!scenario) {
                usage(argv[0]);
                return 2;
            }
            qr.scenario = *scenario;
        } else if (arg == "--scan-automatically") {
            qr.scanAutomatically = true;
        } else if (arg == "--port") {
            const char* value = next();
            if (!value || !parsePort(value, options.port)) {
                usage(argv[0]);
                return 2;
            }
        } else if (arg == "--host" || arg == "--cert" || arg == "--key") {
            const char* value = next();
            if (!value) {
                usage(argv[0]);
                return 2;
            }
            (arg == "--host"   ? options.host
             : arg == "--cert" ? options.certFile
                               : options.keyFile) = value;
        } else if (arg == "--help" || arg == "-h") {
            usage(argv[0]);
            return 0;
        } else {
            usage(argv[0]);
            return 2;
        }
    }
    if (https && (options.certFile.empty() || options.keyFile.empty())) {
        std::fprintf(stderr, "--https needs --cert and --key\n");
        return 2;
    }
    // Nothing else passed to the server tells it about --https, so file names given without that
    // option are dropped here.
    if (!https) {
        options.certFile.clear();
        options.keyFile.clear();
    }

    // The server's threads inherit this mask, so the signals reach only sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::optional<bx::tools::DingTalkDouble> dingTalk;
    if (dingTalkPort >= 0) {
        dingTalk.emplace(dingTalkPort);
        if (!dingTalk->start()) {
            std::fprintf(stderr, "print-server-double: %s\n", dingTalk->error().c_str());
            return 1;
        }
        qr.dingTalkHost = dingTalk->hostAndPort();
    }

    bx::tools::PrintServerDouble server(options);
    // Set before start(), so the first request already sees these settings.
    server.setQrSignIn(qr);
    if (!server.start()) {
        std::fprintf(stderr, "print-server-double: %s\n", server.error().c_str());
        return 1;
    }
    std::printf("print-server-double listening on %s\n", server.url().c_str());
    if (dingTalk) {
        std::printf("print-server-double: DingTalk stand-in on http://%s\n",
                    dingTalk->hostAndPort().c_str());
    }
    // Output to a pipe is buffered in full; without the flush a script waiting for the address
    // would see nothing while sigwait blocks.
    std::fflush(stdout);

    int received = 0;
    // A signal that arrived since the mask was set is still pending and ends this wait at once.
    sigwait(&signals, &received);
    std::printf("print-server-double: stopping (%s)\n", strsignal(received));
    server.stop();
    if (dingTalk) dingTalk->stop();
    return 0;
}
