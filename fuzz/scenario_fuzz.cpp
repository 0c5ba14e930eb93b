// Feeds arbitrary text to the simulator's scenario reader, as a scenario
// file or -e lines may hold it. Whatever it is: a refusal names its line,
// and every unit with a script is one the simulator emulates.
#include <cstdint>
#include <string_view>

#include "scenario.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvanta::unitsim;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Scenario scenario;
    if (const auto error = addScenarioText(scenario, text, "fuzz.txt")) {
        check(error->find("fuzz.txt") != std::string::npos);
    }
    for (int unit = 0; unit < kUnitCount; ++unit) {
        const auto u = static_cast<std::size_t>(unit);
        if (!scenario.scripts[u].empty()) check(scenario.emulated[u]);
        for (const Step& step : scenario.scripts[u]) check(step.count >= 0);
    }
    return 0;
}
