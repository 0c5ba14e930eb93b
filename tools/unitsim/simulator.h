#pragma once
// The units on the line: takes the station's bytes, answers the frames
// addressed to an emulated unit once each frame has ended.
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "frame_reader.h"
#include "scenario.h"
#include "trace.h"
#include "unit.h"

namespace corvanta::unitsim {

class Simulator {
public:
    Simulator(const Scenario& scenario, Trace& trace);

    // The station's bytes as they arrive; returns what goes back on the line.
    std::string receive(std::string_view bytes);
    // How long what receive() returned waits before it goes on the line (ms).
    int replyDelayMs() const { return replyDelayMs_; }

    // Every unit's clock runs on from unitTime (its own until a Set clock).
    void startClocks(std::time_t unitTime, std::time_t now);

    // "00-31" style summary of the emulated addresses.
    std::string unitList() const;

private:
    std::string answer(const StationFrame& frame);

    Trace& trace_;
    FrameReader reader_;
    int replyDelayMs_ = 0;
    std::array<std::unique_ptr<Unit>, kUnitCount> units_;
};

}  // namespace corvanta::unitsim
