#include "app/autopilot.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QDateTime>
#include <chrono>
#include <cstdio>
#include <thread>
#include <memory>

#include "monitor/unit_log.h"
#include "remote/remote_session.h"
#include "ui/document_actions.h"
#include "ui/frm_alarms.h"
#include "ui/frm_document.h"
#include "ui/frm_remote.h"
#include "ui/frm_set_td.h"
#include "ui/frm_setting.h"
#include "ui/frm_status.h"
#include "ui/mdimain.h"
#include "ui/picker.h"

namespace corvanta {

namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

void save(QWidget* window, const QString& folder, const QString& name) {
    if (window == nullptr || folder.isEmpty()) return;
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QList<int> unitsToOpen(const QString& list, int unitCount) {
    QList<int> units;
    if (list == QLatin1String("all")) {
        for (int unit = 0; unit < unitCount; ++unit) units.append(unit);
        return units;
    }
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int unit = part.trimmed().toInt(&ok);
        if (ok && unit >= 0 && unit < unitCount) units.append(unit);
    }
    return units;
}

void pictureTheWindows(Mdimain& main, const QString& shots) {
    frmDocument* unitWindow = main.activeDocument();
    save(main.statusWindowOfRange(), shots,
         main.session().range64 ? QStringLiteral("status-64") : QStringLiteral("status-32"));

    // A day's log as File > Open shows it.
    const QDir day(main.documentActions().openDialogInitialName());
    const QStringList logs = day.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (!logs.isEmpty()) {
        if (frmDocument* document = main.documentActions().open(day.filePath(logs.first()))) {
            document->parentWidget()->resize(560, 240);
            save(document->parentWidget(), shots, QStringLiteral("document-window"));
        }
    }
    main.findChild<QAction*>(QStringLiteral("SubTileHorizontal"))->trigger();
    if (unitWindow != nullptr) save(unitWindow->parentWidget(), shots, QStringLiteral("unit-window"));
    save(&main, shots, QStringLiteral("main-window"));
    main.findChild<QAction*>(QStringLiteral("SubAbout"))->trigger();
    save(main.findChild<QWidget*>(QStringLiteral("frmLogo")), shots, QStringLiteral("about"));
    main.findChild<QAction*>(QStringLiteral("SubAlarmSummary"))->trigger();
    save(main.alarmSummary(), shots, QStringLiteral("alarm-summary"));
    // Last: the clock dialog takes the line.
    main.findChild<QAction*>(QStringLiteral("SubSetTimeDate"))->trigger();
    save(main.clockDialog(), shots, QStringLiteral("clock-dialog"));
}

// For the polling benchmark: a timer in the event loop every 10 ms reports
// each new longest time the thread was held between two of its ticks.
void probeUiBlocks(Mdimain& main) {
    auto* probe = new QTimer(&main);
    probe->setTimerType(Qt::PreciseTimer);
    auto* since = new QElapsedTimer;
    auto longest = std::make_shared<double>(0.0);
    QObject::connect(probe, &QTimer::destroyed, [since] { delete since; });
    QObject::connect(probe, &QTimer::timeout, [since, longest] {
        const double held = static_cast<double>(since->nsecsElapsed()) / 1e6 - 10.0;
        since->restart();
        if (held > *longest) {
            *longest = held;
            std::printf("longest-ui-block-ms %.1f\n", held);
            std::fflush(stdout);
        }
    });
    since->start();
    probe->start(10);
}

// Answers the next question box Yes, as the operator reads it and clicks.
void answerYes(Mdimain& main) {
    auto* look = new QTimer(&main);
    QObject::connect(look, &QTimer::timeout, look, [look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        look->deleteLater();
        box->button(QMessageBox::Yes)->click();
    });
    look->start(50);
}

// "UNIT:KEYS": on the Remote Keyboard, picks the unit and presses the keys,
// one letter each as the key's frame carries it (P Programming, U Up, D Down,
// S Enter, R Reset, B Erase character, X Save String input), then closes the
// window unless a Reset has ended the session.
void playKeys(Mdimain& main, const QString& request) {
    const QStringList parts = request.split(QLatin1Char(':'));
    if (parts.size() != 2) return;
    const int unit = parts[0].toInt();
    QList<int> keys;
    for (QChar letter : parts[1]) {
        const int key = QStringLiteral("PUDSRBX").indexOf(letter.toUpper());
        if (key >= 0) keys.append(key);
    }
    main.findChild<QAction*>(QStringLiteral("SubRemoteKeyboard"))->trigger();
    // The window comes once the line is in exclusive mode; a key frame then
    // takes half a second to start and three to settle before the next.
    constexpr int kKeyGapMs = 4000;
    auto* wait = new QTimer(&main);
    QObject::connect(wait, &QTimer::timeout, &main, [&main, wait, unit, keys] {
        frmRemote* remote = main.remoteKeyboard();
        if (remote == nullptr || !remote->isVisible()) return;
        wait->deleteLater();
        Picker* picker = remote->picker64()->isVisible() ? remote->picker64() : remote->picker32();
        picker->setCurrentIndex(unit);
        emit picker->activated(unit);
        int at = 0;
        for (int key : keys) {
            QTimer::singleShot(at, &main, [&main, key] {
                frmRemote* window = main.remoteKeyboard();
                if (window == nullptr) return;
                if (key == KeyProgramming || key == KeyReset) answerYes(main);
                window->key(key)->click();
            });
            at += kKeyGapMs;
        }
        QTimer::singleShot(at, &main, [&main] {
            frmRemote* window = main.remoteKeyboard();
            if (window == nullptr || !window->isVisible()) return;
            answerYes(main);
            window->close();
        });
    });
    wait->start(20);
}

// The operator's way out: File > Exit, or as CORVANTA_DEMO_END says.
void endAsAsked(Mdimain& main) {
    const QString end = env("CORVANTA_DEMO_END");
    if (end == QLatin1String("window")) {
        answerYes(main);
        main.close();
    } else {
        main.findChild<QAction*>(QStringLiteral("SubExit"))->trigger();
    }
}

// The operator's part once the settings are confirmed.
void play(Mdimain& main, const QString& shots, int seconds) {
    main.findChild<QAction*>(QStringLiteral("SubViewStatus"))->trigger();
    StatusWindow* status = main.statusWindowOfRange();
    for (int unit : unitsToOpen(env("CORVANTA_DEMO_UNITS"), status->unitCount())) {
        if (QPushButton* button = status->button(unit)) button->click();
    }
    if (const QString keys = env("CORVANTA_DEMO_KEYS"); !keys.isEmpty()) {
        QTimer::singleShot(1000, &main, [&main, keys] { playKeys(main, keys); });
    }
    // The first painting of freshly opened windows is no polling stall.
    if (!env("CORVANTA_DEMO_STALL_PROBE").isEmpty()) {
        QTimer::singleShot(2000, &main, [&main] { probeUiBlocks(main); });
    }
    // Holds the windows' thread on purpose, as a print job or a hung audio
    // system once did; the line must keep its timing meanwhile.
    if (const int hold = env("CORVANTA_DEMO_HOLD_UI_SECONDS").toInt(); hold > 0) {
        QTimer::singleShot(2000, &main, [hold] {
            std::printf("ui-held-from %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(hold));
            std::printf("ui-held-until %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
        });
    }

    QTimer::singleShot(seconds * 1000, &main, [&main, shots] {
        // Without a window manager nothing maximises the main window:
        // give the pictures room, and the window system time to resize.
        if (!shots.isEmpty()) {
            main.showNormal();
            main.setGeometry(0, 0, 960, 680);
        }
        QTimer::singleShot(500, &main, [&main, shots] {
            pictureTheWindows(main, shots);
            // The operator's way out: File > Exit.
            if (!env("CORVANTA_DEMO_EXIT_PROBE").isEmpty()) {
                std::printf("exit\n");
                std::fflush(stdout);
            }
            endAsAsked(main);
        });
    });
}

}  // namespace

bool startAutopilot(Mdimain& main) {
    if (!env("CORVANTA_DEMO_STARTUP_PROBE").isEmpty()) {
        QTimer::singleShot(0, &main, [] {
            std::printf("settings-dialog-shown\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return true;
    }
    if (env("CORVANTA_DEMO_AUTOPILOT") != QLatin1String("1")) return false;

    const QString shots = env("CORVANTA_DEMO_SHOTS");
    if (!shots.isEmpty()) QDir().mkpath(shots);
    bool ok = false;
    int seconds = env("CORVANTA_DEMO_SECONDS").toInt(&ok);
    if (!ok || seconds <= 0) seconds = 8;

    QTimer::singleShot(300, &main, [&main, shots, seconds] {
        frmSetting* settings = main.settingsDialog();
        if (settings == nullptr) return;
        if (env("CORVANTA_DEMO_RANGE") == QLatin1String("64")) settings->option64()->setChecked(true);
        save(settings, shots, QStringLiteral("settings-dialog"));
        settings->okButton()->click();
        // The engine opens the port on its own thread and reports back.
        auto* wait = new QTimer(&main);
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        QObject::connect(wait, &QTimer::timeout, &main, [&main, shots, seconds, wait, waited] {
            if (main.session().settingsConfirmed) {
                wait->deleteLater();
                play(main, shots, seconds);
            } else if (main.session().portOpenFailed || waited->elapsed() > 5000) {
                wait->deleteLater();
                std::fprintf(stderr, "autopilot: the port did not open\n");
                QCoreApplication::exit(1);
            }
        });
        wait->start(20);
    });
    return true;
}


}  // namespace corvanta
