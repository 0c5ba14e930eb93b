#pragma once
// The context every handler takes: the session state and the narrow interfaces
// through which the logic reaches timers, clock, windows and the port.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "protocol/poll_liveness.h"
#include "protocol/serial_port.h"
#include "protocol/session_state.h"
#include "protocol/subscriber_list.h"

namespace corvanta {

class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

struct LocalDateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int utcOffsetMinutes = 0;  // local time minus UTC, so a stamp names its instant
};

class SystemClock {
public:
    virtual ~SystemClock() = default;
    virtual LocalDateTime now() const = 0;
    // A reading that never jumps with the wall clock, for measuring silences.
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
};

// The pacer's settle wait; count units of 0.2 microseconds.
class SettleWait {
public:
    virtual ~SettleWait() = default;
    virtual void settle(int count) = 0;
};

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

enum class IndicatorColour { Red, Yellow, Green, Blue };

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb rgbOf(IndicatorColour colour) {
    switch (colour) {
    case IndicatorColour::Red: return {255, 0, 0};
    case IndicatorColour::Yellow: return {255, 255, 0};
    case IndicatorColour::Green: return {0, 255, 0};
    case IndicatorColour::Blue: return {0, 0, 255};
    }
    return {0, 0, 0};
}

// What the logic tells the windows. Every call is a notice that returns at
// once: the logic never waits for a window, and never asks the operator
// anything (a question is asked by the window before it sends the command).
class Shell {
public:
    virtual ~Shell() = default;
    // Colours unit's indicator on the status window of the current range.
    virtual void setUnitIndicator(int unit, IndicatorColour colour) = 0;
    virtual void setConnectionPanel(const std::string& text) = 0;
    // Why released lines cannot be written to the unit log files, for the
    // status bar while any line waits; empty once every line is written.
    virtual void setLogProblem(const std::string& text) = 0;
    // While a window holds the line, which one and for which unit ("Polling
    // paused: Remote Keyboard, unit 05"); empty once polling goes on.
    virtual void setPollingPaused(const std::string& text) { (void)text; }
    // A box with one OK button and no icon, shown while the line goes on.
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
    // ShowMain: make the main window visible and active.
    virtual void showMain() = 0;
    // The session's settings changed: the port confirmed, the address range.
    virtual void sessionChanged() {}
    // Where unit's lines go while its live window is open; none by default.
    virtual UnitWindow* unitWindow(int unit) { (void)unit; return nullptr; }

    // The Remote Keyboard window renders state.remote and state.remoteScreen.
    // Show creates it when it does not exist and brings it forward.
    virtual void showRemoteKeyboard() = 0;
    virtual void hideRemoteKeyboard() = 0;
    // Its keys or address pickers changed.
    virtual void remoteKeyboardChanged() = 0;
    // One cell of the remote screen changed (row 1..11, cell 0..40); row 0: every cell.
    virtual void remoteCellChanged(int row, int col) = 0;

    // The clock dialog renders state.clock. Show creates it when it does not
    // exist and brings it forward; changed repaints its pickers.
    virtual void showClockDialog() = 0;
    virtual void clockDialogChanged() = 0;
};

// What happened on the line, for the supervision that runs beside the units'
// indicators (alarm summary, silent units, event journal) and whoever else
// follows the station (the site bus, a station without windows). The
// receiver reports; by default nobody listens.
class StationEvents {
public:
    virtual ~StationEvents() = default;
    // A well-formed reply of unit arrived.
    virtual void unitAnswered(int unit) { (void)unit; }
    // The receiver acted on an alarm-on (on) or alarm-off group of unit.
    virtual void alarmGroup(int unit, bool on) { (void)unit, (void)on; }
    // A line of unit went to its log file and window.
    virtual void lineReleased(int unit, const std::string& line) { (void)unit, (void)line; }
    // The unit log files could not be written (reason), or can be again (writable).
    virtual void logWritable(bool writable, const std::string& reason) { (void)writable, (void)reason; }
    // Polling may have stopped, paused or started again: the port was opened,
    // closed or lost, or a window took the line, chose its unit or gave the
    // line back.
    virtual void pollingChanged() {}
    // The session started (the settings dialog first loaded, or the headless
    // station began): the unit tables are fresh and nothing was polled yet.
    virtual void sessionStarted() {}
    // The windows were told unit's indicator colour (again, or a new one).
    virtual void indicatorShown(int unit, IndicatorColour colour) { (void)unit, (void)colour; }
    // The windows were told the session's settings changed.
    virtual void sessionShown() {}
    // The windows were given a message for the operator.
    virtual void messageShown(const std::string& title, const std::string& text) { (void)title, (void)text; }
};

// When a subscriber hears an event, whoever subscribed first.
enum class EventStage {
    // What passes on what happened as it came: the site bus sends a line
    // out before the supervision journals the alarm text it finds in it.
    Source,
    // The supervision.
    Supervision,
    // What reports the supervision's view once it has looked: the site's
    // summary of polling and rows.
    Outcome,
};

// Every event to each subscriber, by stage, then in order of subscription.
class StationEventList final : public StationEvents {
public:
    void subscribe(StationEvents& subscriber, EventStage stage) {
        list_.subscribe(subscriber, static_cast<int>(stage));
    }
    void unsubscribe(StationEvents& subscriber) { list_.unsubscribe(subscriber); }
    bool subscribed(const StationEvents& subscriber) const { return list_.subscribed(subscriber); }

    void unitAnswered(int unit) override {
        list_.tell([&](StationEvents& s) { s.unitAnswered(unit); });
    }
    void alarmGroup(int unit, bool on) override {
        list_.tell([&](StationEvents& s) { s.alarmGroup(unit, on); });
    }
    void lineReleased(int unit, const std::string& line) override {
        list_.tell([&](StationEvents& s) { s.lineReleased(unit, line); });
    }
    void logWritable(bool writable, const std::string& reason) override {
        list_.tell([&](StationEvents& s) { s.logWritable(writable, reason); });
    }
    void pollingChanged() override {
        list_.tell([](StationEvents& s) { s.pollingChanged(); });
    }
    void sessionStarted() override {
        list_.tell([](StationEvents& s) { s.sessionStarted(); });
    }
    void indicatorShown(int unit, IndicatorColour colour) override {
        list_.tell([&](StationEvents& s) { s.indicatorShown(unit, colour); });
    }
    void sessionShown() override {
        list_.tell([](StationEvents& s) { s.sessionShown(); });
    }
    void messageShown(const std::string& title, const std::string& text) override {
        list_.tell([&](StationEvents& s) { s.messageShown(title, text); });
    }

private:
    SubscriberList<StationEvents> list_;
};

struct Station {
    Station(SerialPort& port, Timer& pollTimer, Timer& watchdog, SettleWait& settleWait,
            SystemClock& clock, Shell& shell, Beeper& beeper, std::filesystem::path logFolder)
        : port(port), pollTimer(pollTimer), watchdog(watchdog), settleWait(settleWait),
          clock(clock), shell(shell), beeper(beeper), logFolder(std::move(logFolder)) {}

    SessionState state;
    SerialPort& port;
    Timer& pollTimer;  // `Timer`: 45 ms, one poll per arming
    Timer& watchdog;   // `Timer1`: 1 s
    SettleWait& settleWait;
    SystemClock& clock;
    Shell& shell;
    Beeper& beeper;
    std::filesystem::path logFolder;
    StationEventList events;
    PollLiveness liveness;
};

// What the windows are told and the station's subscribers hear of: an
// indicator's colour, a change of the session, a message for the operator.
inline void showUnitIndicator(Station& station, int unit, IndicatorColour colour) {
    station.shell.setUnitIndicator(unit, colour);
    station.events.indicatorShown(unit, colour);
}
inline void showSessionChanged(Station& station) {
    station.shell.sessionChanged();
    station.events.sessionShown();
}
inline void showStationMessage(Station& station, const std::string& title, const std::string& text) {
    station.shell.showMessage(title, text);
    station.events.messageShown(title, text);
}

inline constexpr int kPollIntervalMs = 45;
inline constexpr int kWatchdogIntervalMs = 1000;
inline constexpr const char* kAppTitle = "Corvanta";
inline constexpr const char* kNotConnectText = " Not Connect ";

}  // namespace corvanta
