// The sizes the benchmarks run at, rows by columns, up to the largest result a data
// provider hands over (16383 rows by 256 columns); the largest runs once per repetition.
#pragma once

#include <benchmark/benchmark.h>

#define LX4_BENCH_SIZES(fn)                                                                              \
    BENCHMARK(fn)->Args({512, 16})->Args({4096, 64})->Args({16383, 16})->Unit(benchmark::kMillisecond); \
    BENCHMARK(fn)->Args({16383, 256})->Iterations(1)->Unit(benchmark::kMillisecond)

namespace bench {

inline unsigned Rows(const benchmark::State& state) { return unsigned(state.range(0)); }
inline unsigned Columns(const benchmark::State& state) { return unsigned(state.range(1)); }
inline void CountCells(benchmark::State& state)
{
    state.counters["cells/s"] = benchmark::Counter(double(state.iterations()) * double(Rows(state)) * Columns(state),
                                                   benchmark::Counter::kIsRate);
}

} // namespace bench
