// What every benchmark reports beside its time: the peak memory of the process while
// it ran, its size against the result as a SQLite table, and its time against the peer
// a user would compare it with (a peer runs just before, at the same size).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Gives freed memory back to the system and starts counting the peak afresh, so that a
// benchmark's peak is its own and not that of the one before.
void ResetPeakMemory();
// The largest resident size of the process since the last reset, in bytes.
std::uint64_t PeakMemory();

// Times each iteration of a benchmark loop; the median is what a ratio compares.
class IterationTimes {
public:
    void Start() { m_start = std::chrono::steady_clock::now(); }
    void Stop() { m_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count()); }
    double Median() const;

private:
    std::chrono::steady_clock::time_point m_start;
    std::vector<double> m_seconds;
};

// A peer's median time at a size, kept for the benchmark compared with it.
void RecordPeer(const std::string& peer, const benchmark::State& state, double seconds);
// The recorded time, or 0 when the peer did not run at that size.
double PeerSeconds(const std::string& peer, const benchmark::State& state);

// Counters: "peak_MB"; with a table size, "peak_x_sqlite" (the peak over that size);
// with a peer that ran, "x_<peer>" (the median over the peer's).
void ReportMemory(benchmark::State& state, std::uint64_t sqliteBytes = 0);
void ReportRatio(benchmark::State& state, const IterationTimes& times, const std::string& peer);

} // namespace bench
