// Google Benchmark's main, with libcurl's global set-up done once as the programs do it.
#include <benchmark/benchmark.h>

#include "net/network_libraries.h"

int main(int argc, char** argv) {
    const bx::net::NetworkLibraries libraries;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
