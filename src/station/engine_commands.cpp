/*
 * Turns each engine command, a variant over the command types, into a call on the station or the
 * supervisor, and gives each command a short text. applyCommand visits the command with one lambda
 * per type, so the two functions must cover the same set of types. The UnitWindowOpened case also
 * fulfils an optional promise with where the unit's log file of today ends. describeCommand names
 * each command with its arguments, printing ports, address ranges, timing and units as text and
 * enum values as integers.
 */
#include "station/engine_commands.h"

#include "clock/clock_commands.h"
#include "clock/clock_dialog.h"
#include "monitor/unit_log.h"
#include "protocol/frames.h"
#include "remote/remote_session.h"
#include "station/session_commands.h"

namespace corvanta {

namespace {

// Merges the lambdas into one callable with all their call operators visible to std::visit.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// The deduction guide lets Overloaded{...} be built from lambdas without naming their types.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// The path is built from the station clock's date and the two-digit unit; size is where the file
// ends now.
LogCut logCutOf(const Station& station, int unit) {
    LogCut at{logFilePath(station, dateText(station.clock.now()), twoDigitText(unit))};
    std::error_code error;
    // The error_code overload does not throw; a file not yet written reports an error and counts
    // as size 0.
    at.size = std::filesystem::file_size(at.file, error);
    if (error) at.size = 0;
    return at;
}

// An empty name adds nothing, so a command with no one named reads without a trailing " by ".
std::string byText(const std::string& by) { return by.empty() ? std::string() : " by " + by; }

}  // namespace

void applyCommand(EngineParts& engine, const EngineCommand& command) {
    Station& station = engine.station;
    Supervisor& supervisor = engine.supervisor;
    // Each lambda captures station and supervisor by reference and runs on the calling thread.
    std::visit(
        Overloaded{
            [&](const command::StartSession&) { startSession(station); },
            [&](const command::ReopenSettings&) { reopenSettings(station); },
            [&](const command::SelectPort& c) { selectPort(station, c.port); },
            [&](const command::ChooseTiming& c) { station.state.legacyOs = c.legacy; },
            [&](const command::ConfirmSettings& c) { confirmSettings(station, c.range64); },
            [&](const command::BeginPortChange&) { beginPortChange(station); },
            [&](const command::AbandonPortChange&) { abandonPortChange(station); },
            [&](const command::StartWithoutWindows& c) {
                startWithoutWindows(station, c.port, c.range64, c.legacyTiming);
            },
            [&](const command::UnitWindowOpened& c) {
                // The window is marked open before the file is measured, with no step between, so
                // the cut falls where lines released to the window begin.
                unitWindowOpened(station, c.unit);
                // cut is optional: with no promise nothing is measured; otherwise set_value hands
                // the cut to whoever waits on its future.
                if (c.cut) c.cut->set_value(logCutOf(station, c.unit));
            },
            [&](const command::UnitWindowClosed& c) { unitWindowClosed(station, c.unit); },
            [&](const command::OpenRemoteKeyboard&) { openRemoteKeyboard(station); },
            [&](const command::SelectRemoteAddress& c) { selectRemoteAddress(station, c.index); },
            [&](const command::PressRemoteKey& c) { pressRemoteKey(station, c.index); },
            [&](const command::CloseRemoteKeyboard&) { closeRemoteKeyboard(station); },
            [&](const command::OpenClockDialog&) { openClockDialog(station); },
            [&](const command::ChooseClockPicker& c) { chooseClockPicker(station, c.picker, c.index); },
            [&](const command::SetClock&) { sendSetClock(station); },
            [&](const command::ReadClock&) { sendReadClock(station); },
            [&](const command::CloseClockDialog&) {
                // Closing the dialog stops the tone as Alarms > Silence does;
                // the journal shows it, and which window did it.
                const bool sounding = station.state.alarmBeep;
                // alarmBeep is read before the close, which stops the tone, so the journal notes
                // silencing only when a tone was sounding.
                closeClockDialog(station);
                if (sounding) supervisor.noteStationEvent("SILENCED", "Time / Date Set up closed");
            },
            [&](const command::Acknowledge& c) { supervisor.acknowledge(c.kind, c.unit, c.by); },
            [&](const command::AcknowledgeAll& c) { supervisor.acknowledgeAll(c.by); },
            [&](const command::Silence&) { supervisor.silence(); },
            [&](const command::ForgetUnit& c) { supervisor.forgetUnit(c.unit, c.by); },
            [&](const command::ApplySupervision& c) {
                // The silence threshold and the unit names arrive together in one command and are
                // applied in turn.
                supervisor.setSilentAfterSeconds(c.silentAfterSeconds);
                supervisor.setUnitNames(c.names);
            },
            [&](const command::NoteStationEvent& c) { supervisor.noteStationEvent(c.event, c.text); },
        },
        command);
}

std::string describeCommand(const EngineCommand& command) {
    return std::visit(
        Overloaded{
            [](const command::StartSession&) { return std::string("StartSession"); },
            [](const command::ReopenSettings&) { return std::string("ReopenSettings"); },
            [](const command::SelectPort& c) { return "SelectPort Com " + std::to_string(c.port); },
            [](const command::ChooseTiming& c) {
                // legacy true reads "ChooseTiming 98/Me", false "ChooseTiming Xp".
                return std::string("ChooseTiming ") + (c.legacy ? "98/Me" : "Xp");
            },
            [](const command::ConfirmSettings& c) {
                // range64 true reads "ConfirmSettings range 00-63", false "ConfirmSettings range
                // 00-31".
                return std::string("ConfirmSettings range ") + (c.range64 ? "00-63" : "00-31");
            },
            [](const command::BeginPortChange&) { return std::string("BeginPortChange"); },
            [](const command::AbandonPortChange&) { return std::string("AbandonPortChange"); },
            [](const command::StartWithoutWindows& c) {
                // Port 3, range64 false, legacyTiming true gives "StartWithoutWindows Com 3 range
                // 00-31 timing 98/Me".
                return "StartWithoutWindows Com " + std::to_string(c.port) + " range " +
                       (c.range64 ? "00-63" : "00-31") + " timing " + (c.legacyTiming ? "98/Me" : "Xp");
            },
            [](const command::UnitWindowOpened& c) { return "UnitWindowOpened " + twoDigitText(c.unit); },
            [](const command::UnitWindowClosed& c) { return "UnitWindowClosed " + twoDigitText(c.unit); },
            [](const command::OpenRemoteKeyboard&) { return std::string("OpenRemoteKeyboard"); },
            [](const command::SelectRemoteAddress& c) { return "SelectRemoteAddress " + std::to_string(c.index); },
            [](const command::PressRemoteKey& c) { return "PressRemoteKey " + std::to_string(c.index); },
            [](const command::CloseRemoteKeyboard&) { return std::string("CloseRemoteKeyboard"); },
            [](const command::OpenClockDialog&) { return std::string("OpenClockDialog"); },
            [](const command::ChooseClockPicker& c) {
                // The picker is printed as its enum's integer value, then the chosen index.
                return "ChooseClockPicker " + std::to_string(static_cast<int>(c.picker)) + " " +
                       std::to_string(c.index);
            },
            [](const command::SetClock&) { return std::string("SetClock"); },
            [](const command::ReadClock&) { return std::string("ReadClock"); },
            [](const command::CloseClockDialog&) { return std::string("CloseClockDialog"); },
            [](const command::Acknowledge& c) {
                // A negative unit prints as "line"; unit -1, kind 2, no name gives "Acknowledge
                // line kind 2".
                return "Acknowledge " + (c.unit < 0 ? std::string("line") : twoDigitText(c.unit)) + " kind " +
                       std::to_string(static_cast<int>(c.kind)) + byText(c.by);
            },
            [](const command::AcknowledgeAll& c) { return "AcknowledgeAll" + byText(c.by); },
            [](const command::Silence&) { return std::string("Silence"); },
            [](const command::ForgetUnit& c) { return "ForgetUnit " + twoDigitText(c.unit) + byText(c.by); },
            [](const command::ApplySupervision& c) {
                // Only the silence threshold is printed; the unit names are left out.
                return "ApplySupervision silent after " + std::to_string(c.silentAfterSeconds) + " s";
            },
            [](const command::NoteStationEvent& c) { return "NoteStationEvent " + c.event; },
        },
        command);
}

}  // namespace corvanta
