#pragma once
// A unit's programming menu as its display shows it on the Remote Keyboard:
// each key frame answers with the terminal stream that repaints the display.
//
// The screens use every device the station's remote screen has to cope with:
// both highlight sequences and the one that ends them, "@" with and without
// highlight, runs ended by ">" or by the next ESC, and runs placed beyond the
// 11 x 41 cells a display of the station shows (the unit's own display has a
// twelfth row and a wider one). The README shows each screen.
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
    std::string zonesScreen(std::string_view address) const;
    bool editing() const;

    State state_ = State::Off;
    int selected_ = 0;
    // The armed zones, one digit each: what the unit keeps, and the copy that
    // Erase character shortens until Save String input stores it.
    std::string zones_ = "12345678";
    std::string zonesInput_;
};

}  // namespace corvanta::unitsim
