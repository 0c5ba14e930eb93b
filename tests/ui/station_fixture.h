#pragma once
// A station for the window tests, on the core tests' fakes: the port, the
// timers, the settle wait and the clock cannot be real here; the windows, the
// core, the change outbox and the log files are. The engine's end runs on the
// windows' thread: a command runs as it is posted and its changes are shown
// as they happen, so a test reads the windows right after an action. The
// operator's answers are scripted.
#include <QApplication>
#include <QPrinter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "fakes.h"
#include "platform/station_wiring.h"
#include "station/dispatch.h"
#include "protocol/frames.h"
#include "protocol/station.h"
#include "station/change_outbox.h"
#include "station/station_link.h"
#include "supervision/supervisor.h"
#include "ui/frm_setting.h"
#include "ui/mdimain.h"
#include "ui/operator_dialogs.h"

namespace corvanta::testing {

// Answers in place of the operator and records what was asked.
class ScriptedDialogs : public OperatorDialogs {
public:
    void showMessage(const QString& title, const QString& text) override {
        messages.append(title + QLatin1Char('|') + text);
    }
    bool askYesNo(const QString& title, const QString& text, bool) override {
        questions.append(title + QLatin1Char('|') + text);
        if (whileAsking) whileAsking();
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
        if (!printFile.isEmpty()) printer.setOutputFileName(printFile);
        return printCopies;
    }
    void beginPrintJob(QPrinter& printer, int copy) override {
        jobCopyCounts.append(printer.copyCount());
        // A printer's jobs are kept apart, each in a file of its own.
        if (printFile.isEmpty()) printer.setOutputFileName(printFolder + QStringLiteral("/job%1.pdf").arg(copy));
        if (whilePrinting) whilePrinting(copy);
    }

    QStringList messages;
    QStringList questions;
    bool answerYes = false;
    // What the box does to the other windows while it is up.
    std::function<void()> whileAsking;
    std::optional<QString> openAnswer;
    QString openInitialName;
    QStringList openFilters;
    std::optional<int> printCopies;
    QString printFolder;
    // Set: the operator chose to print into this file.
    QString printFile;
    int printerDialogs = 0;
    QList<int> jobCopyCounts;
    // What the operator does as a job begins.
    std::function<void(int copy)> whilePrinting;
};

class SameThreadLink final : public StationLink {
public:
    SameThreadLink(Station& station, Supervisor& supervisor, ChangeOutbox& outbox)
        : parts_{station, supervisor}, outbox_(outbox), wiring_(parts_, outbox) {
        outbox_.setWake([this] { changesArrived(); });
    }
    ~SameThreadLink() override { outbox_.setWake(nullptr); }
    void post(EngineCommand command) override { applyCommand(parts_, command); }
    // The tests' own look into the engine, run in place.
    void run(const EngineWork& work) { work(parts_); }
    StationChanges takeChanges() override { return outbox_.take(); }
    void forgetShownColours() override { outbox_.forgetShownColours(); }

private:
    EngineParts parts_;
    ChangeOutbox& outbox_;
    StationWiring wiring_;
};

struct StationFixture {
    StationFixture()
        : station(port, pollTimer, watchdog, settle, clock, outbox, beeper,
                  std::filesystem::path(logRoot.path().toStdString()) / "Logfiles") {
        main.setLink(link, clock, station.logFolder);
        main.setEndProgram([this] { ++endProgramCalls; });
    }
    ~StationFixture() { main.detachStation(); }

    // A reply frame from unit as the receiver meets it on the line: the
    // character before ETX is the frame's check character.
    void receiveReply(const std::string& address, const std::string& text) {
        const std::string frame = std::string(1, '\x01') + address + '\x02' + text + 'x' + '\x03';
        for (char c : frame) {
            port.feed(std::string_view(&c, 1));
            onCommEvent(station, CommReceive);
        }
    }

    // Start-up as far as the operator confirming the settings dialog.
    void startAndConfirm(bool range64 = false) {
        main.start();
        if (range64) main.settingsDialog()->option64()->setChecked(true);
        main.settingsDialog()->confirm();
    }

    // The port and settings a confirmed dialog last opened; none: 0 and empty.
    int lastOpenedPort() const { return port.openCalls.empty() ? 0 : port.openCalls.back().portNumber; }
    std::string lastOpenedSettings() const {
        return port.openCalls.empty() ? std::string() : port.openCalls.back().settings;
    }

    QTemporaryDir logRoot;
    LineLog lineLog;
    FakePort port{lineLog};
    FakeTimer pollTimer;
    FakeTimer watchdog;
    RecordingSettleWait settle{lineLog};
    FakeClock clock;
    RecordingBeeper beeper;
    ScriptedDialogs dialogs;
    Mdimain main{dialogs};
    ChangeOutbox outbox;
    Station station;
    Supervisor supervisor{station, nullptr};
    SameThreadLink link{station, supervisor, outbox};
    int endProgramCalls = 0;
};

}  // namespace corvanta::testing
