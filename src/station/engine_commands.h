#pragma once
// Everything the windows, the headless station and the site may ask of the
// line engine, as a closed set of named commands. Each is applied on the
// engine's thread in one place (applyCommand), in the order posted, and can
// be written to a trace (describeCommand): what the operator did is a list of
// plain values, not code that reaches into the engine.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <variant>

#include "protocol/session_state.h"
#include "supervision/supervisor.h"

namespace corvanta {

// What a command may use; it runs on the engine's thread.
struct EngineParts {
    Station& station;
    Supervisor& supervisor;
};

// Work the platform's own parts run on the engine's thread; never the windows'.
using EngineWork = std::function<void(EngineParts&)>;

struct LogCut {
    std::filesystem::path file;
    std::uint64_t size = 0;
};

namespace command {
// The settings dialog.
struct StartSession {};
struct ReopenSettings {};  // the dialog loaded again: unconfirmed until its OK
struct SelectPort { int port; };
struct ChooseTiming { bool legacy; };  // "Windows 98/Me": no settle waits
struct ConfirmSettings { bool range64; };
struct BeginPortChange {};
struct AbandonPortChange {};
// The headless station.
struct StartWithoutWindows { int port; bool range64; bool legacyTiming; };
// A unit's live window.
// cut, when given, hears where the unit's day file ends as the window starts
// taking its lines: what lies before is read from the file, the rest arrives.
struct UnitWindowOpened { int unit; std::shared_ptr<std::promise<LogCut>> cut; };
struct UnitWindowClosed { int unit; };
// The Remote Keyboard.
struct OpenRemoteKeyboard {};
struct SelectRemoteAddress { int index; };
struct PressRemoteKey { int index; };
struct CloseRemoteKeyboard {};
// The clock dialog.
struct OpenClockDialog {};
struct ChooseClockPicker { ClockPicker picker; int index; };
struct SetClock {};
struct ReadClock {};
struct CloseClockDialog {};
// The alarm summary. by: who did it; empty: the station's user.
struct Acknowledge { RowKind kind; int unit; std::string by; };
struct AcknowledgeAll { std::string by; };
struct Silence {};
struct ForgetUnit { int unit; std::string by; };
// Settings read again while the line stays open.
struct ApplySupervision { int silentAfterSeconds; UnitNames names; };
// A journal entry of the station's own.
struct NoteStationEvent { std::string event; std::string text; };
}  // namespace command

using EngineCommand = std::variant<
    command::StartSession, command::ReopenSettings, command::SelectPort, command::ChooseTiming,
    command::ConfirmSettings, command::BeginPortChange, command::AbandonPortChange, command::StartWithoutWindows,
    command::UnitWindowOpened, command::UnitWindowClosed, command::OpenRemoteKeyboard, command::SelectRemoteAddress,
    command::PressRemoteKey, command::CloseRemoteKeyboard, command::OpenClockDialog, command::ChooseClockPicker,
    command::SetClock, command::ReadClock, command::CloseClockDialog, command::Acknowledge, command::AcknowledgeAll,
    command::Silence, command::ForgetUnit, command::ApplySupervision, command::NoteStationEvent>;

void applyCommand(EngineParts& engine, const EngineCommand& command);
// One line for a trace: "ConfirmSettings range 00-63", "PressRemoteKey 3".
std::string describeCommand(const EngineCommand& command);

}  // namespace corvanta
