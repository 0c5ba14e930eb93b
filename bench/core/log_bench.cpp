// Unit log appends: each line opened, appended with CR LF and closed, on real
// files in a temporary folder, spread over all 64 units' files.
#include "bench_station.h"

namespace corvanta::bench {
namespace {

void BM_LogAppend(benchmark::State& state) {
    BenchStation b;
    const std::string line = "08/22/07 10:31:07 Tank 3 level 87% OK";
    std::string addresses[64];
    for (int unit = 0; unit < 64; ++unit) addresses[unit] = twoDigitText(unit);
    int unit = 0;
    for (auto _ : state) {
        appendLogLine(b.station, addresses[unit], line);
        unit = (unit + 1) % 64;
    }
    state.SetItemsProcessed(state.iterations());  // lines per second
}
BENCHMARK(BM_LogAppend);

// The same lines without their arrival times: the difference is what the
// times file beside each log costs a line.
void BM_LogAppendWithoutTimes(benchmark::State& state) {
    BenchStation b;
    const std::string line = "08/22/07 10:31:07 Tank 3 level 87% OK";
    const std::string date = dateText(b.station.clock.now());
    std::string addresses[64];
    for (int unit = 0; unit < 64; ++unit) addresses[unit] = twoDigitText(unit);
    int unit = 0;
    for (auto _ : state) {
        appendLogLineOn(b.station, date, addresses[unit], line, {});
        unit = (unit + 1) % 64;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogAppendWithoutTimes);

}  // namespace
}  // namespace corvanta::bench
