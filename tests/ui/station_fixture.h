#pragma once
// A station on fakes for the window tests: the port, the timers, the settle
// wait and the clock cannot be real here; the windows, the core and the log
// files are. The operator's answers are scripted.
#include <QApplication>
#include <QPrinter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>

#include "link/dispatch.h"
#include "protocol/frames.h"
#include "protocol/station.h"
#include "ui/frm_setting.h"
#include "ui/mdimain.h"
#include "ui/operator_dialogs.h"

namespace corvanta::testing {

class FakePort : public SerialPort {
public:
    bool open(int portNumber, const std::string& settings, std::string& error) override {
        ++openCalls;
        if (failOpen) {
            error = failText;
            return false;
        }
        openedPort = portNumber;
        openedSettings = settings;
        isOpen_ = true;
        return true;
    }
    void close() override { isOpen_ = false; }
    bool isOpen() const override { return isOpen_; }
    bool setRequestToSend(bool) override { return true; }
    bool writeChar(char c) override {
        if (!isOpen_) return false;
        written.push_back(c);
        return true;
    }
    bool readChar(char& c) override {
        if (input.empty()) return false;
        c = input.front();
        input.pop_front();
        return true;
    }

    bool failOpen = false;
    std::string failText = "Access denied";
    int openCalls = 0;
    int openedPort = 0;
    std::string openedSettings;
    std::string written;
    std::deque<char> input;

private:
    bool isOpen_ = false;
};

class FakeTimer : public Timer {
public:
    void setInterval(int ms) override { interval = ms; }
    void setEnabled(bool on) override { enabled = on; }
    bool isEnabled() const override { return enabled; }
    int interval = 0;
    bool enabled = false;
};

class NoSettle : public SettleWait {
public:
    void settle(int) override {}
};

class FixedClock : public SystemClock {
public:
    LocalDateTime now() const override { return when; }
    LocalDateTime when{2007, 8, 22, 10, 30, 0};
};

class CountingBeeper : public Beeper {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

// Answers in place of the operator and records what was asked.
class ScriptedDialogs : public OperatorDialogs {
public:
    void showMessage(const QString& title, const QString& text) override {
        messages.append(title + QLatin1Char('|') + text);
    }
    bool askYesNo(const QString& title, const QString& text) override {
        questions.append(title + QLatin1Char('|') + text);
        return answerYes;
    }
    std::optional<QString> chooseOpenFile(const QString& initialName,
                                          const QStringList& filters) override {
        openInitialName = initialName;
        openFilters = filters;
        return openAnswer;
    }
    std::optional<int> choosePrinter(QPrinter& printer) override {
        ++printerDialogs;
        if (!printCopies) return std::nullopt;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setCopyCount(*printCopies);
        return printCopies;
    }
    void beginPrintJob(QPrinter& printer, int copy) override {
        jobCopyCounts.append(printer.copyCount());
        printer.setOutputFileName(printFolder + QStringLiteral("/job%1.pdf").arg(copy));
    }

    QStringList messages;
    QStringList questions;
    bool answerYes = false;
    std::optional<QString> openAnswer;
    QString openInitialName;
    QStringList openFilters;
    std::optional<int> printCopies;
    QString printFolder;
    int printerDialogs = 0;
    QList<int> jobCopyCounts;
};

struct StationFixture {
    StationFixture()
        : station(port, pollTimer, watchdog, settle, clock, main, beeper,
                  std::filesystem::path(logRoot.path().toStdString()) / "Logfiles") {
        main.setStation(station);
        main.setEndProgram([this] { ++endProgramCalls; });
    }
    ~StationFixture() { main.detachStation(); }

    // A reply frame from unit as the receiver meets it on the line: the
    // character before ETX is the frame's check character.
    void receiveReply(const std::string& address, const std::string& text) {
        const std::string frame = std::string(1, '\x01') + address + '\x02' + text + 'x' + '\x03';
        for (char c : frame) {
            port.input.push_back(c);
            onCommEvent(station, CommReceive);
        }
    }

    // Start-up as far as the operator confirming the settings dialog.
    void startAndConfirm(bool range64 = false) {
        main.start();
        if (range64) main.settingsDialog()->option64()->setChecked(true);
        main.settingsDialog()->confirm();
    }

    QTemporaryDir logRoot;
    FakePort port;
    FakeTimer pollTimer;
    FakeTimer watchdog;
    NoSettle settle;
    FixedClock clock;
    CountingBeeper beeper;
    ScriptedDialogs dialogs;
    Mdimain main{dialogs};
    Station station;
    int endProgramCalls = 0;
};

}  // namespace corvanta::testing
