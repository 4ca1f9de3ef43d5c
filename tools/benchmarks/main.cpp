// Google Benchmark's main, with libcurl's global set-up done once as the programs do it.
#include <benchmark/benchmark.h>

#include "app/app_delegate.h"

int main(int argc, char** argv) {
    bx::app::AppDelegate libraries;
    libraries.applicationWillFinishLaunching();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    libraries.applicationWillTerminate();
    return 0;
}
