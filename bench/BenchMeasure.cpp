// Peak memory from the kernel's high-water mark, and the peers' times by size.
#include "BenchMeasure.h"

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace bench {

namespace {

// Reads the process's peak memory from Linux's /proc and sets a benchmark's median time against
// that of a peer. The medians live in one map for the whole process, so the peer must be recorded
// before ReportRatio asks for it.
std::map<std::string, double>& Peers()
{
    static std::map<std::string, double> peers;
    return peers;
}

// Both size arguments are in the key, as in sqlite_csv/512/16, so only equal sizes are compared.
std::string PeerKey(const std::string& peer, const benchmark::State& state)
{
    return peer + "/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1));
}

} // namespace

void ResetPeakMemory()
{
    // Trimming comes first, since the reset takes the current resident size as the new peak.
    malloc_trim(0);
    // "5" resets the peak resident size to the current one (Linux 4.0 and later).
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::uint64_t PeakMemory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives this value in kilobytes: 2048 becomes 2097152 bytes.
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            std::uint64_t kilobytes = 0;
            fields >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

double IterationTimes::Median() const
{
    if (m_seconds.empty())
        return 0;
    std::vector<double> sorted = m_seconds;
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

void RecordPeer(const std::string& peer, const benchmark::State& state, double seconds)
{
    Peers()[PeerKey(peer, state)] = seconds;
}

double PeerSeconds(const std::string& peer, const benchmark::State& state)
{
    auto it = Peers().find(PeerKey(peer, state));
    return it == Peers().end() ? 0 : it->second;
}

void ReportMemory(benchmark::State& state, std::uint64_t sqliteBytes)
{
    const double peak = double(PeakMemory());
    state.counters["peak_MB"] = peak / (1024.0 * 1024.0);
    if (sqliteBytes > 0)
        state.counters["peak_x_sqlite"] = peak / double(sqliteBytes);
}

void ReportRatio(benchmark::State& state, const IterationTimes& times, const std::string& peer)
{
    // Zero means no recorded peer, so the counter is left out and nothing is divided by zero.
    const double peerSeconds = PeerSeconds(peer, state);
    if (peerSeconds > 0)
        state.counters["x_" + peer] = times.Median() / peerSeconds;
}

} // namespace bench
