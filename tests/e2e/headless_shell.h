#pragma once
// The station's windows reduced to what the tests look at: the indicator
// colours, the connection panel and the message boxes.
#include <array>
#include <string>
#include <vector>

#include "fakes.h"
#include "protocol/station.h"

namespace corvanta::e2e {

class HeadlessShell final : public testing::WindowlessShell {
public:
    void setUnitIndicator(int unit, IndicatorColour colour) override {
        if (unit >= 0 && unit < kUnitCount) colours[unit].push_back(colour);
    }
    void setConnectionPanel(const std::string& text) override { panel.push_back(text); }
    void setLogProblem(const std::string& text) override { logProblems.push_back(text); }
    void showMessage(const std::string&, const std::string& text) override { messages.push_back(text); }
    void showMain() override {}

    std::string panelText() const { return panel.empty() ? std::string(kNotConnectText) : panel.back(); }
    bool hasColour(int unit) const { return !colours[unit].empty(); }
    IndicatorColour colour(int unit) const { return colours[unit].back(); }

    // Every colour each unit was given, in order.
    std::array<std::vector<IndicatorColour>, kUnitCount> colours;
    std::vector<std::string> panel;
    std::vector<std::string> logProblems;
    std::vector<std::string> messages;
};

class CountingBeeper final : public Beeper {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

}  // namespace corvanta::e2e
