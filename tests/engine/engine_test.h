#pragma once
// What the engine tests share: a beeper that counts, and a wait for a
// condition the engine's thread makes true.
#include <atomic>
#include <chrono>
#include <thread>

#include "protocol/station.h"

namespace corvanta::engine_test {

class CountingBeeper final : public Beeper {
public:
    void beep() override { ++beeps; }
    std::atomic<int> beeps{0};
};

template <typename Condition>
bool waitFor(Condition done, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace corvanta::engine_test
