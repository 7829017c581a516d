#pragma once

#include <benchmark/benchmark.h>

// main() of a benchmark executable: the application object of type App, then the benchmarks.
#define CUADRIX_BENCHMARK_MAIN(App)                                                                \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        App app(argc, argv);                                                                       \
        benchmark::Initialize(&argc, argv);                                                        \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
