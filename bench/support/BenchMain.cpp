// The entry point of every benchmark program: Google Benchmark's own, plus a note on how the measured
// code was built. Debian compiles libbenchmark without NDEBUG, so the library prints "Library was
// built as DEBUG" in every run. That concerns only the library's own setup and checks around each
// run: the iteration loop (`for (auto _ : state)`) is inline code of the benchmark itself, compiled
// with the flags of the `bench` preset. A QApplication a benchmark made goes before Qt's own statics.
#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <string>

int main(int argc, char** argv) {
#if defined(__OPTIMIZE__) && defined(NDEBUG)
    benchmark::AddCustomContext("corvel_code", "optimised, assertions off");
#else
    benchmark::AddCustomContext("corvel_code", "NOT OPTIMISED: build with the bench preset");
#endif
    benchmark::AddCustomContext("libbenchmark",
                                "Debian's build; its DEBUG warning does not touch the timed loops");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    corvel::bench::releaseApplication();
    return 0;
}
