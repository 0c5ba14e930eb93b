#pragma once
// A unit's programming menu as its display shows it on the Remote Keyboard:
// each key frame answers with the terminal stream that repaints the display.
#include <string>
#include <string_view>

#include "protocol/frames.h"

namespace corvanta::unitsim {

class ProgrammingMenu {
public:
    // The stream that answers key; empty when the key does nothing in the
    // current state (Up outside the menu, for instance).
    std::string onKey(RemoteKey key, std::string_view address);

    bool active() const { return state_ != State::Off; }
    int selected() const { return selected_; }

private:
    enum class State { Off, Menu, Entry };

    std::string menuScreen(std::string_view address) const;
    std::string entryScreen(std::string_view address) const;

    State state_ = State::Off;
    int selected_ = 0;
};

}  // namespace corvanta::unitsim
