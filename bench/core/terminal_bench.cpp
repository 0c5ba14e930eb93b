// The terminal parser with the remote screen over what a unit paints while
// the operator moves through its menus: clears, highlights, cursor moves and
// text runs, with a clock reply now and then.
#include "bench_station.h"
#include "remote/remote_session.h"

namespace corvanta::bench {
namespace {

std::string menuScreens() {
    const std::string esc = "\x1b[";
    std::string stream;
    for (int screen = 0; screen < 100; ++screen) {
        stream += esc + "2J" + esc + "1;1HPROGRAMMING  UNIT 05>";
        for (int entry = 0; entry < 8; ++entry) {
            if (entry == screen % 8) stream += esc + "5m";
            stream += esc + std::to_string(3 + entry) + ";2H" + std::to_string(entry + 1) +
                      " Zone settings and outputs @>";
            if (entry == screen % 8) stream += esc + "0m";
        }
        stream += esc + "11;1HUp/Down Enter Reset>";
        if (screen % 10 == 0) stream += esc + "TD" + "\x22\x08\x07\x16\x50\x05";
    }
    return stream;
}

void BM_TerminalStream(benchmark::State& state) {
    const std::string stream = menuScreens();
    BenchStation b;
    openRemoteKeyboard(b.station);
    for (auto _ : state) {
        b.port.feed(stream);
        for (std::size_t i = 0; i < stream.size(); ++i) onCommEvent(b.station, CommReceive);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_TerminalStream);

}  // namespace
}  // namespace corvanta::bench
