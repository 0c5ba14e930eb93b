#include "programming_menu.h"

#include <array>

namespace corvanta::unitsim {

namespace {

constexpr std::array<std::string_view, 5> kEntries = {
    "1 Date and time", "2 Zones", "3 Outputs", "4 Event log", "5 Unit address"};

constexpr std::array<std::string_view, 5> kEntryLines = {
    "Set from the station's clock dialog", "Zones 1-8 armed", "Relay 1 off  Relay 2 off",
    "No events stored", "Address set by the DIP switch"};

std::string escape(std::string_view sequence) { return std::string{ESC, '['} + std::string(sequence); }

// Moves the cursor and starts a text run; the run ends at the next ESC or ">".
std::string at(int row, int col, std::string_view text) {
    return escape(std::to_string(row) + ";" + std::to_string(col) + "H") + std::string(text);
}

}  // namespace

std::string ProgrammingMenu::menuScreen(std::string_view address) const {
    std::string stream = escape("2J") + at(1, 1, "PROGRAMMING  UNIT " + std::string(address));
    for (int i = 0; i < static_cast<int>(kEntries.size()); ++i) {
        if (i == selected_) stream += escape("5m");
        stream += at(3 + i, 2, kEntries[i]);
        if (i == selected_) stream += escape("0m");
    }
    return stream + at(11, 1, "Up/Down Enter Reset>");
}

std::string ProgrammingMenu::entryScreen(std::string_view address) const {
    return escape("2J") + at(1, 1, "UNIT " + std::string(address)) +
           escape("5m") + at(3, 1, kEntries[selected_]) + escape("0m") +
           at(5, 1, kEntryLines[selected_]) + at(11, 1, "Enter: back>");
}

std::string ProgrammingMenu::onKey(RemoteKey key, std::string_view address) {
    const int last = static_cast<int>(kEntries.size()) - 1;
    switch (key) {
    case RemoteKey::Programming:
        state_ = State::Menu;
        selected_ = 0;
        return menuScreen(address);
    case RemoteKey::Reset:
        if (state_ == State::Off) return {};
        state_ = State::Off;
        return escape("2J") + at(1, 1, "UNIT " + std::string(address) + " READY>");
    case RemoteKey::Up:
    case RemoteKey::Down:
        if (state_ != State::Menu) return {};
        selected_ = key == RemoteKey::Up ? (selected_ == 0 ? last : selected_ - 1)
                                         : (selected_ == last ? 0 : selected_ + 1);
        return menuScreen(address);
    case RemoteKey::Enter:
        if (state_ == State::Off) return {};
        state_ = state_ == State::Menu ? State::Entry : State::Menu;
        return state_ == State::Entry ? entryScreen(address) : menuScreen(address);
    case RemoteKey::SaveStringInput:
    case RemoteKey::EraseCharacter:
        return {};
    }
    return {};
}

}  // namespace corvanta::unitsim
