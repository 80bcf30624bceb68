#include <benchmark/benchmark.h>

// Our own entry point: the test support library that the benchmarks link for the fake
// service carries the unit tests' main as well.
BENCHMARK_MAIN();
