#pragma once
// The one record every handler reads and writes. Field names are the station's
// documented names; texts hold one char per byte on the line.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace corvanta {

inline constexpr int kUnitCount = 64;
// A unit's name from the settings ([Units] 07=Fire panel east): UTF-8 text,
// empty for a unit without one. Shown beside the unit, never written to its log.
using UnitNames = std::array<std::string, kUnitCount>;

// Bounds on what the line can make us hold. Report lines are short (a few
// dozen bytes); 64 KiB leaves ample room while keeping a babbling or broken
// unit from growing memory without end:
//  - a reply frame whose text passes kMaxFrameText without an ETX is dropped;
//  - a unit's pending text that passes kMaxPendingText without a line end is
//    released as one line, so nothing it sent is lost.
inline constexpr std::size_t kMaxFrameText = 64 * 1024;
inline constexpr std::size_t kMaxPendingText = 64 * 1024;

// Released lines that the log file would not take (disk full, folder
// read-only, a folder in the file's place), kept per unit in release order
// until the file can be written again. Bounded by kMaxUnwrittenLogBytes of line
// text over all units; past it the oldest lines go and are counted.
inline constexpr std::size_t kMaxUnwrittenLogBytes = 4 * 1024 * 1024;

struct UnwrittenLogLine {
    std::string date;  // the day folder it belongs to: the date of its release
    std::string line;
    std::uint64_t sequence;  // release order across units, to find the oldest
    std::string stamp;       // its arrival: the time of its release, not of its writing
};

struct UnwrittenLog {
    std::array<std::deque<UnwrittenLogLine>, kUnitCount> units;
    std::size_t bytes = 0;  // line text held, all units together
    std::size_t lines = 0;
    std::uint64_t nextSequence = 0;
    std::uint64_t lost = 0;  // lines given up to the bound since the log last failed
    std::string failure;     // the folder and the system's reason of the last failed write
    std::string problem;     // what the operator was last told; empty: every line written
};

// A unit's live text window, as the reply receiver sees it.
class UnitWindow {
public:
    virtual ~UnitWindow() = default;
    // Append line and a line end at the end of the text and scroll it into view.
    virtual void appendLine(const std::string& line) = 0;
};

// The 11 x 41 remote screen that mirrors a unit's display. Each cell holds one
// character or nothing, on a white or button-face background.
struct RemoteCell {
    char text = 0;
    bool filled = false;  // false: the cell shows nothing
    bool white = false;   // false: button face
    friend bool operator==(const RemoteCell&, const RemoteCell&) = default;
};

struct RemoteScreen {
    static constexpr int kRows = 11;     // rows 1..11
    static constexpr int kColumns = 41;  // cells 0..40
    std::array<std::array<RemoteCell, kColumns>, kRows> rows{};
    RemoteCell& cell(int row, int col) { return rows[row - 1][col]; }
    const RemoteCell& cell(int row, int col) const { return rows[row - 1][col]; }
};

// What the Remote Keyboard window shows besides the screen.
struct RemoteKeyboardModel {
    bool shown = false;
    bool keysEnabled = false;  // keys 1 to 6; key 0 is always enabled
    bool picker64 = true;      // Combo64 shown, else combo32
    int pickerIndex = -1;      // the chosen entry of the shown picker
};

// The clock dialog's pickers: an entry's position, or -1 for none.
enum ClockPicker : int {
    Day28 = 0, Day29, Day30, Day31, ComboMonth, ComboYear, ComboHour, ComboMinute, ComboSecond, ComboID,
    kClockPickerCount
};

struct ClockDialogModel {
    bool open = false;
    std::array<int, kClockPickerCount> selection = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int visibleDayPicker = -1;  // Day28..Day31, or -1 when none is shown
    // Pickers the operator chose an entry in hold it; the other date and time
    // pickers follow the station's clock.
    std::array<bool, kClockPickerCount> held{};
    // The date and time pickers show a unit's clock from its reply, not the station's.
    bool showsUnitClock = false;
};

// A command a unit answers at once (Read Clock, Programming): whom it went
// to and by when the answer should have begun.
struct AnswerWait {
    bool pending = false;
    std::string address;
    std::chrono::steady_clock::time_point due{};
};

// What the line is doing as far as the station's own sending goes
// (link/transmitter): the engine's one wait takes its deadlines from here.
enum class TxState : std::uint8_t {
    Idle,           // nothing going out and no pause counting
    Settling,       // RTS turned for sending, or a frame's last character held for the settle after it
    Sending,        // a character of a frame on the line
    Pausing,        // a frame is out; the pause before the next poll runs
    AwaitingReply,  // a poll frame is out; its unit answers during the pause
};

// The frame going out, one character per send-complete (link/pacer), and
// the timing of the character on the line (link/transmitter).
struct Transmitter {
    TxState txState = TxState::Idle;
    std::string txQueue;  // what is still to be written of the frame
    // Frames begun since the start, so that a frame can be told from any
    // that began after it; never reset.
    std::uint64_t framesStarted = 0;
    // The character written last: the earliest it can have left the line,
    // when the next look at the port's output is due, how long the line is
    // held after it (the settle after a frame), and whether the port's queue
    // held bytes at a look since it was written.
    std::chrono::steady_clock::time_point leftAt{};
    std::chrono::steady_clock::time_point checkAt{};
    std::chrono::nanoseconds holdAfterSent{0};
    bool queueSeen = false;
    // A character is out with its send-complete still to come.
    bool characterPending = false;
    // Drops what is left of the frame; a character already out still gets
    // its send-complete.
    void reset() { txQueue.clear(); }
};

// Where the reply receiver is in a frame, numbered as traces and test tables
// show it.
enum class RxState : std::int16_t {
    Idle = 0,     // waiting for an SOH
    Address = 1,  // the two address characters and their STX
    Text = 2,     // the reply text, up to its ETX
    // The rest of a frame that passed kMaxFrameText, up to its ETX. Its bytes
    // are reply text, so an SOH among them must not start a frame.
    Discard = 3,
};

// Poll replies, SOH address STX text ETX, one byte at a time (monitor/receiver).
struct ReplyReceiver {
    RxState rxState = RxState::Idle;
    std::string rxAddressText;
    std::int16_t rxUnit = 0;
    std::string rxText;
    // When the receiver last took a byte off the line (monotonic).
    std::chrono::steady_clock::time_point rxLastByteAt{};
    // A reply has begun (its SOH came) and its ETX has not come yet. Such a
    // reply is the answer to the last poll even when a session has taken the
    // line since, so the bytes that finish it are still the receiver's.
    bool inProgress() const { return rxState != RxState::Idle; }
    void reset() {
        rxState = RxState::Idle;
        rxAddressText.clear();
        rxText.clear();
    }
};

// The reply the last poll frame asks for, from that frame until the reply's
// SOH (monitor/receiver). A unit answers once the frame is out, so its reply
// may begin after a session took the line; until the session sends a frame
// of its own, or for kReplyWindow after the poll when it has, an SOH on the
// line begins that reply, not the unit's terminal stream.
struct PollReplyWait {
    bool due = false;
    std::uint64_t frame = 0;  // the poll's number in Transmitter::framesStarted
    bool frameOut = false;    // the poll has drained; the window runs from then
    std::chrono::steady_clock::time_point windowEnds{};
};

// Where the terminal parser is in a unit's stream.
enum class TermState : std::int16_t {
    Idle = 0,          // waiting for an ESC; everything else is discarded
    Escape = 1,        // ESC seen, waiting for "["
    Sequence = 2,      // collecting the sequence in termSeq
    Text = 3,          // every character is drawn at the pen
    ClockCapture = 4,  // collecting the six bytes of a clock reply
};

// A unit's escape-coded stream in exclusive mode (remote/terminal_parser) and
// the pen it draws the remote screen with.
struct TerminalParser {
    TermState termState = TermState::Idle;
    std::string termSeq;  // the ESC "[" sequence being collected
    std::int16_t cursorRow = 0;
    std::int16_t cursorCol = 0;
    bool highlight = false;
    std::int16_t timeFieldIndex = 0;
    std::array<std::string, 6> timeBytes{};  // the clock reply, one byte each
    // Back to waiting for an ESC with the cursor home. The attribute stays:
    // a unit that left it on at the end of one session still has it on at
    // the start of the next. The clock capture always starts at its first byte.
    void reset() {
        termState = TermState::Idle;
        termSeq.clear();
        cursorRow = 0;
        cursorCol = 0;
    }
};

struct SessionState {
    // Port configuration
    std::uint8_t portNumber = 0;  // "Com N" as chosen in the settings dialog
    std::string baudText;
    std::string portSettings;     // "9600,n,8,1" style: baud, parity, data and stop bits
    std::string portLabel;        // what the connection panel shows
    // The device behind portNumber when it was last opened, for messages.
    std::string portDevice;
    bool portOpenFailed = false;
    bool settingsConfirmed = false;  // the settings dialog was left with OK at least once
    // Every OK that opened the port counts one, so that the windows see each
    // confirmation, not only the first.
    std::uint32_t settingsConfirmations = 0;
    // Control > Setting Baudrate closed the port for the operator to choose
    // one: until the dialog's OK or its close, a closed port is no stop.
    bool portChanging = false;
    bool range64 = false;            // units 00-63; false: 00-31
    // The settings dialog's "Windows 98/Me" timing: both settle waits around a
    // frame are skipped (those systems were slow enough to turn the line
    // around without them).
    bool legacyOs = false;
    // The port was lost under us (adapter unplugged); the watchdog reopens it.
    bool portLost = false;
    // A station without windows whose port has not opened yet (missing, or
    // held by another program); the watchdog tries it. Not a lost line: it
    // never was open.
    bool portAwaited = false;

    // Mode flags. In exclusive mode the Remote Keyboard or the clock dialog
    // has the line and polling waits.
    bool exclusiveMode = false;
    bool endSessionAfterSend = false;  // a confirmed Reset ends the session once its frame is out

    // Poll cycle
    bool pollTickBusy = false;  // a poll tick began and sent nothing yet (a session took the line)
    std::int16_t pollCounter = 0;
    std::string pollAddress;    // pollCounter as two digits, the frame's address
    bool alarmBeep = false;     // some unit is in alarm: the watchdog beeps
    std::int16_t beepTick = 0;  // watchdog seconds since the last beep
    std::string logDate;        // MM-DD-YYYY of the day folder lines go to
    // The calendar day logDate was last checked against (year, month and day
    // in one number), so that a poll tick tells the same day without
    // formatting the date.
    std::int32_t logDayChecked = 0;
    // From the return to poll mode until the first poll frame after it goes
    // out. A frame that drains meanwhile is one the session left on the line
    // (or the poll it cut short), not the poll of pollAddress: it must not move
    // the address on from 00.
    bool awaitingFirstPoll = false;

    // Per-unit tables; always 64 entries, also for the 00-31 range.
    std::array<UnitWindow*, kUnitCount> unitWindow{};
    std::array<std::int16_t, kUnitCount> unitWindowOpen{};  // 1: unitWindow is live
    std::array<std::int16_t, kUnitCount> unitAlarm{};       // 1: in alarm (blue)
    std::array<std::string, kUnitCount> unitPending{};      // text received, not yet released as lines
    UnwrittenLog unwrittenLog;

    // The three machines on the line, each written only by its own steps.
    Transmitter transmitter;
    ReplyReceiver receiver;
    PollReplyWait pollReply;
    TerminalParser terminal;

    // Remote Keyboard and clock dialog
    std::string remoteAddress;
    std::string clockUnitId;
    std::array<std::string, 6> clockFields{};

    // The models the two exclusive windows render.
    RemoteScreen remoteScreen;
    RemoteKeyboardModel remote;
    ClockDialogModel clock;
    // The clock pickers and fields as they were before a unit's clock replaced
    // them, put back when a later Read Clock goes unanswered.
    ClockDialogModel clockBeforeReply;
    std::array<std::string, 6> clockFieldsBeforeReply{};

    // Answers the operator is waiting for.
    AnswerWait clockAnswer;
    AnswerWait programmingAnswer;
};

}  // namespace corvanta
