// The real settle wait: requested against measured delay on steady_clock.
// Reported in microseconds: the mean per wait (the benchmark's own time) and
// the median, 99th percentile and largest of all waits.
#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_station.h"
#include "link/settle_wait.h"

namespace corvanta::bench {
namespace {

void BM_SettleWait(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    SteadySettleWait wait;
    std::vector<double> measured;
    measured.reserve(100000);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        wait.settle(count);
        const auto took = std::chrono::steady_clock::now() - start;
        measured.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
    std::sort(measured.begin(), measured.end());
    const auto at = [&](double share) {
        return measured[std::min(measured.size() - 1, static_cast<std::size_t>(share * measured.size()))];
    };
    state.counters["requested_us"] =
        std::chrono::duration<double, std::micro>(settleDuration(count)).count();
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = measured.back();
    state.counters["min_us"] = measured.front();
}
BENCHMARK(BM_SettleWait)->Arg(500)->Arg(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvanta::bench
