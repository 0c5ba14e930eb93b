/*
 * Renders a unit's programming menu as terminal streams and moves it between its three states on
 * remote keys. onKey is the entry point: it updates the state, the selected entry and the zone
 * input, then returns the output of menuScreen, entryScreen or zonesScreen, and each of those
 * clears the display and places its text with cursor moves. The selected index reads both entry
 * tables, so the two tables must keep the same length and order. Zone editing works on a copy of
 * the saved digits, made when Enter opens the zones entry.
 */
#include "programming_menu.h"

#include <array>

namespace corvanta::unitsim {

namespace {

constexpr std::array<std::string_view, 5> kEntries = {
    "1 Date and time", "2 Zones", "3 Outputs", "4 Event log", "5 Unit address"};

// Index of "2 Zones", the only entry whose screen can be edited.
constexpr int kZonesEntry = 1;

// Parallel to kEntries; the zones slot stays empty because that entry is drawn by zonesScreen.
constexpr std::array<std::string_view, 5> kEntryLines = {
    "Set from the station's clock dialog", "", "Relay 1 off  Relay 2 off",
    "No events stored", "Address set by the DIP switch"};

std::string escape(std::string_view sequence) { return std::string{ESC, '['} + std::string(sequence); }

// Moves the cursor and starts a text run; the run ends at the next ESC or ">".
std::string at(int row, int col, std::string_view text) {
    // at(3, 2, "x") yields ESC "[3;2H" followed by "x".
    return escape(std::to_string(row) + ";" + std::to_string(col) + "H") + std::string(text);
}

}  // namespace

std::string ProgrammingMenu::menuScreen(std::string_view address) const {
    std::string stream = escape("2J") + at(1, 1, "PROGRAMMING  UNIT " + std::string(address)) +
                         at(12, 1, "ROW 12 HIDDEN>");
    for (int i = 0; i < static_cast<int>(kEntries.size()); ++i) {
        if (i == selected_) stream += escape("5m");
        stream += at(3 + i, 2, kEntries[i]);
        if (i == selected_) stream += escape("0m");
    }
    return stream + at(11, 1, "Up/Down Enter Reset>");
}

std::string ProgrammingMenu::entryScreen(std::string_view address) const {
    return escape("2J") + at(1, 1, "UNIT " + std::string(address)) +
           escape("4m") + at(3, 1, kEntries[selected_]) + escape("0m") +
           at(5, 1, kEntryLines[selected_]) + at(11, 1, "Enter: back>");
}

// The input is highlighted; the "@" after it shows as "+", the place of the
// next digit, and is what switches the highlight off again. The key line ends
// with an "@" drawn without highlight, which the station shows as ">".
std::string ProgrammingMenu::zonesScreen(std::string_view address) const {
    return escape("2J") + at(1, 1, "UNIT " + std::string(address)) +
           escape("4m") + at(3, 1, kEntries[kZonesEntry]) + escape("0m") + at(3, 41, "EDIT>") +
           at(5, 1, "Armed: ") + escape("5m") + at(5, 8, zonesInput_ + "@") +
           at(7, 1, "Saved: " + zones_) + at(11, 1, "/B erase /X save Enter back@");
}

bool ProgrammingMenu::editing() const { return state_ == State::Entry && selected_ == kZonesEntry; }

std::string ProgrammingMenu::onKey(RemoteKey key, std::string_view address) {
    // With five entries, last is 4.
    const int last = static_cast<int>(kEntries.size()) - 1;
    switch (key) {
    case RemoteKey::Programming:
        // Programming opens the menu from any state and always starts at the first entry.
        state_ = State::Menu;
        selected_ = 0;
        return menuScreen(address);
    case RemoteKey::Reset:
        // Reset while already Off sends nothing.
        if (state_ == State::Off) return {};
        state_ = State::Off;
        return escape("2J") + at(1, 1, "UNIT " + std::string(address) + " READY>");
    case RemoteKey::Up:
    case RemoteKey::Down:
        if (state_ != State::Menu) return {};
        // Wraps around: Up at 0 goes to 4, Down at 4 goes to 0.
        selected_ = key == RemoteKey::Up ? (selected_ == 0 ? last : selected_ - 1)
                                         : (selected_ == last ? 0 : selected_ + 1);
        return menuScreen(address);
    case RemoteKey::Enter:
        if (state_ == State::Off) return {};
        if (state_ == State::Entry) {
            state_ = State::Menu;  // an input that was not saved is dropped
            return menuScreen(address);
        }
        state_ = State::Entry;
        if (selected_ != kZonesEntry) return entryScreen(address);
        // Every opening of the zones screen starts from the saved digits.
        zonesInput_ = zones_;
        return zonesScreen(address);
    case RemoteKey::EraseCharacter:
        if (!editing()) return {};
        // Erasing on an empty input still repaints the screen.
        if (!zonesInput_.empty()) zonesInput_.pop_back();
        return zonesScreen(address);
    case RemoteKey::SaveStringInput:
        if (!editing()) return {};
        zones_ = zonesInput_;
        return zonesScreen(address);
    }
    return {};
}

}  // namespace corvanta::unitsim
