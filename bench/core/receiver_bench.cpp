// The reply receiver over a stream such as a busy line carries: mostly NAK
// replies, report lines (some spread over two replies), alarm groups.
// Released lines go to real log files and to open unit windows.
#include <random>

#include "bench_station.h"

namespace corvanta::bench {
namespace {

std::string reply(int unit, std::string_view text) {
    std::string frame;
    frame += SOH;
    frame += twoDigitText(unit);
    frame += STX;
    frame += text;
    frame += 'x';
    frame += ETX;
    return frame;
}

// Ten polling cycles over 64 units; `lineShare` of the replies carry text.
std::string mixedStream(double lineShare) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::string stream;
    for (int cycle = 0; cycle < 10; ++cycle) {
        for (int unit = 0; unit < 64; ++unit) {
            const double roll = chance(random);
            if (roll >= lineShare) {
                stream += reply(unit, "\x15");
            } else if (roll < lineShare * 0.05) {
                stream += reply(unit, cycle % 2 ? "\x1b[0a" "Alarm cleared zone 4\r\n"
                                                : "\x1b[1a" "ALARM zone 4 smoke\r\n");
            } else if (roll < lineShare * 0.25) {
                stream += reply(unit, "08/22/07 10:31:");
                stream += reply(unit, "07 Door 12 forced open\r\n");
            } else {
                stream += reply(unit, "08/22/07 10:31:07 Tank 3 level 87% OK\r\n");
            }
        }
    }
    return stream;
}

void receive(benchmark::State& state, const std::string& stream, BenchStation& b) {
    for (auto _ : state) {
        b.port.feed(stream);
        for (std::size_t i = 0; i < stream.size(); ++i) onCommEvent(b.station, CommReceive);
        b.shell.indicators.clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_ReceiverMixedStream(benchmark::State& state) {
    const double lineShare = static_cast<double>(state.range(0)) / 100.0;
    const std::string stream = mixedStream(lineShare);
    BenchStation b;
    RecordingUnitWindow windows[8];
    for (int i = 0; i < 8; ++i) {
        b.station.state.unitWindow[i * 8] = &windows[i];
        b.station.state.unitWindowOpen[i * 8] = 1;
    }
    receive(state, stream, b);
    std::size_t lines = 0;
    for (const auto& window : windows) lines += window.lines.size();
    state.counters["window_lines"] = static_cast<double>(lines);
    state.SetLabel(std::to_string(state.range(0)) + "% of replies carry text");
}
// 10% of replies with text is a busy line; 1% is a quiet one; 0% is NAKs only.
BENCHMARK(BM_ReceiverMixedStream)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// The worst a unit can do to the pending bound: 64 KiB replies of empty
// lines, every one of which must reach the log.
void BM_ReceiverPendingOverflow(benchmark::State& state) {
    std::string lines;
    while (lines.size() < 60000) lines += "\r\n";
    const std::string stream = reply(5, lines) + reply(5, lines);
    BenchStation b;
    receive(state, stream, b);
}
BENCHMARK(BM_ReceiverPendingOverflow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvanta::bench
