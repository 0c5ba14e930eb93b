#pragma once
// Stand-ins for what a test cannot use for real: the RTS line, a port that
// fails on demand, the timers, the wall clock for a change of date, the
// windows, the speaker. They record what the logic asked of them. No GoogleTest
// here, so the fuzzers and benchmarks can use them too.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/station.h"

namespace corvanta::testing {

// One ordered record of what reached the line side: RTS changes, writes and
// settle waits, shared by FakePort and RecordingSettleWait so that ordering
// across them can be asserted. Entries read "RTS off", "RTS on",
// "settle 500", "write 01" (hex byte), "write 01 failed". A frame's last
// character, whose send-complete the port holds back for a settle, reads
// "write 03" followed by "settle 3000".
using LineLog = std::vector<std::string>;

inline std::string hexByte(char c) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
    return text;
}

class FakePort final : public SerialPort {
public:
    explicit FakePort(LineLog& log) : log_(log) {}

    // --- switches ---
    // When not empty, open() fails with this description.
    std::string openError;
    // open() reports success but the port reads closed afterwards.
    bool closedAfterOpen = false;
    // The device name an open port reports.
    std::string device;

    // --- what happened ---
    struct OpenCall {
        int portNumber;
        std::string settings;
    };
    std::vector<OpenCall> openCalls;
    int closeCalls = 0;
    bool rts = false;  // last RTS level that reached an open port
    std::string written;  // every byte that reached an open port, in order
    std::vector<int> settlesAfterLast;  // settle counts asked with a frame's last character

    bool open(int portNumber, const std::string& settings, std::string& error) override {
        openCalls.push_back({portNumber, settings});
        if (!openError.empty()) {
            error = openError;
            return false;
        }
        open_ = !closedAfterOpen;
        return true;
    }
    void close() override {
        ++closeCalls;
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    bool setRequestToSend(bool on) override {
        log_.push_back(on ? "RTS on" : "RTS off");
        if (!open_) return false;
        rts = on;
        return true;
    }
    bool writeChar(char c) override {
        if (!open_) {
            log_.push_back("write " + hexByte(c) + " failed");
            return false;
        }
        log_.push_back("write " + hexByte(c));
        written += c;
        return true;
    }
    bool writeLastChar(char c, int settleCount) override {
        if (!writeChar(c)) return false;
        settlesAfterLast.push_back(settleCount);
        if (settleCount > 0) log_.push_back("settle " + std::to_string(settleCount));
        return true;
    }
    bool readChar(char& c) override {
        if (readPos_ >= input_.size()) return false;
        c = input_[readPos_++];
        if (readPos_ == input_.size()) {
            input_.clear();
            readPos_ = 0;
        }
        return true;
    }

    bool inputWaiting() const override { return waiting() > 0; }
    std::string deviceName() const override { return device; }

    // Test side: open without going through openPort(); queue received bytes.
    void setOpen(bool open) { open_ = open; }
    void feed(std::string_view bytes) { input_.append(bytes); }
    std::size_t waiting() const { return input_.size() - readPos_; }

private:
    LineLog& log_;
    bool open_ = false;
    std::string input_;
    std::size_t readPos_ = 0;
};

class RecordingSettleWait final : public SettleWait {
public:
    explicit RecordingSettleWait(LineLog& log) : log_(log) {}
    std::vector<int> counts;
    void settle(int count) override {
        counts.push_back(count);
        log_.push_back("settle " + std::to_string(count));
    }

private:
    LineLog& log_;
};

class FakeTimer final : public Timer {
public:
    int interval = 0;
    bool enabled = false;
    int enableCalls = 0;  // every setEnabled(true), also on an enabled timer
    void setInterval(int milliseconds) override { interval = milliseconds; }
    void setEnabled(bool on) override {
        enabled = on;
        if (on) ++enableCalls;
    }
    bool isEnabled() const override { return enabled; }
};

class FakeClock final : public SystemClock {
public:
    LocalDateTime time{2007, 8, 22, 10, 30, 0};
    // Stands still unless a test moves it on.
    std::chrono::steady_clock::time_point monotonic{};
    LocalDateTime now() const override { return time; }
    std::chrono::steady_clock::time_point monotonicNow() const override { return monotonic; }
};

// A shell without the exclusive windows: the Remote Keyboard and the clock
// dialog shown nowhere.
class WindowlessShell : public Shell {
public:
    void showRemoteKeyboard() override {}
    void hideRemoteKeyboard() override {}
    void remoteKeyboardChanged() override {}
    void remoteCellChanged(int, int) override {}
    void showClockDialog() override {}
    void clockDialogChanged() override {}
};

class RecordingShell final : public Shell {
public:
    struct Indicator {
        int unit;
        IndicatorColour colour;
        friend bool operator==(const Indicator&, const Indicator&) = default;
    };
    struct Message {
        std::string title;
        std::string text;
    };
    std::vector<Indicator> indicators;
    std::vector<std::string> panelTexts;
    std::vector<std::string> logProblems;  // every change of the log's state, "" when cleared
    std::vector<std::string> pauses;       // every change of the polling pause, "" when over
    std::vector<Message> messages;
    int showMainCalls = 0;
    int remoteShown = 0, remoteHidden = 0;
    int clockShown = 0, clockChanges = 0;

    void setUnitIndicator(int unit, IndicatorColour colour) override {
        indicators.push_back({unit, colour});
    }
    void setConnectionPanel(const std::string& text) override { panelTexts.push_back(text); }
    void setLogProblem(const std::string& text) override { logProblems.push_back(text); }
    void setPollingPaused(const std::string& text) override { pauses.push_back(text); }
    void showMessage(const std::string& title, const std::string& text) override {
        messages.push_back({title, text});
    }
    void showMain() override { ++showMainCalls; }
    void showRemoteKeyboard() override { ++remoteShown; }
    void hideRemoteKeyboard() override { ++remoteHidden; }
    void remoteKeyboardChanged() override {}
    void remoteCellChanged(int, int) override {}
    void showClockDialog() override { ++clockShown; }
    void clockDialogChanged() override { ++clockChanges; }
};

class RecordingBeeper final : public Beeper {
public:
    int beeps = 0;
    void beep() override { ++beeps; }
};

class RecordingUnitWindow final : public UnitWindow {
public:
    std::vector<std::string> lines;
    void appendLine(const std::string& line) override { lines.push_back(line); }
};

}  // namespace corvanta::testing
