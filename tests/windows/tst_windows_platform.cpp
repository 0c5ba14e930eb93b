// The Windows station's own platform pieces, run under Windows (or wine):
// the settings in the user's profile, the port claim between two processes,
// the COM port messages, the login name, the console's Ctrl+C and the tone.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>
#include <iostream>
#include <string>
#include <vector>

#include <windows.h>
#include <aclapi.h>
#include <mmsystem.h>

#include "platform/alarm_tone.h"
#include "platform/line_engine.h"
#include "platform/log_folder_lock.h"
#include "platform/password_file.h"
#include "platform/settings.h"
#include "platform/settings_file.h"
#include "platform/stop_requests.h"
#include "platform/windows/open_failure_win.h"
#include "platform/windows/port_claim_win.h"
#include "platform/windows/stop_requests_win.h"
#include "platform/windows/windows_error.h"

using namespace corvanta;

// Replaces a file's access list with read and write for each trustee named.
bool setAccess(const std::wstring& path, std::initializer_list<const wchar_t*> trustees) {
    // One entry per trustee. SET_ACCESS replaces any rights that trustee had, and NO_INHERITANCE
    // keeps the entry on the file alone.
    std::vector<EXPLICIT_ACCESSW> entries;
    for (const wchar_t* trustee : trustees) {
        EXPLICIT_ACCESSW entry{};
        entry.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE;
        entry.grfAccessMode = SET_ACCESS;
        entry.grfInheritance = NO_INHERITANCE;
        // The trustee keeps a pointer to the name, so the names must live until SetEntriesInAclW
        // has run; the callers pass literals.
        BuildTrusteeWithNameW(&entry.Trustee, const_cast<wchar_t*>(trustee));
        entries.push_back(entry);
    }
    PACL list = nullptr;
    // With no old list given, the new list holds just these entries. The list is allocated by the
    // call and freed with LocalFree once applied.
    if (SetEntriesInAclW(ULONG(entries.size()), entries.data(), nullptr, &list) != ERROR_SUCCESS) return false;
    // The protected flag keeps entries inherited from the parent folder out, so only the named
    // trustees have access.
    const DWORD set = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, list, nullptr);
    LocalFree(list);
    return set == ERROR_SUCCESS;
}

class WindowsPlatformTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every other slot, so the naming it sets up is in place for all of them.
    void initTestCase() { nameApplicationForStore(); }

    void settingsLiveInTheProfileAsAnIniFile() {
        const QString appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
        QVERIFY(!appData.isEmpty());
        // Windows paths ignore case and APPDATA may use backslashes, so both sides are cleaned and
        // lower-cased before comparing.
        QCOMPARE(QDir::cleanPath(settingsFilePath()).toLower(),
                 QDir::cleanPath(appData + QStringLiteral("/Corvanta/Corvanta.ini")).toLower());
        // Named as the operator types it, in messages and the journal alike.
        QVERIFY2(!settingsFilePath().contains(QLatin1Char('/')), qPrintable(settingsFilePath()));
    }

    void defaultsAreWindowsPlaces() {
        // With nothing read, the log folder and port devices take their defaults: port n is COMn,
        // with no prefix even past 9.
        const SettingsReading none;
        QCOMPARE(logFolder(none), QStringLiteral("C:\\Logfiles"));
        QCOMPARE(portDevice(none, 5), QStringLiteral("COM5"));
        QCOMPARE(portDevice(none, 16), QStringLiteral("COM16"));
    }

    void theSettingsFileIsReadStrictly() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("station.ini"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // CRLF line ends as a Windows editor writes them. Values with backslashes must come back
        // literally, and Com5 sets port 5's device.
        out.write("[Logs]\r\nFolder=D:\\Station\\Logs\r\n[Ports]\r\nCom5=\\\\.\\COM12\r\n[Station]\r\nPort=9\r\n");
        out.close();
        useSettingsFile(file);
        const LoadedSettings loaded = loadSettings();
        QVERIFY2(loaded.problems().empty(), loaded.problems().empty() ? "" : loaded.problems().front().c_str());
        QCOMPARE(logFolder(loaded.reading), QStringLiteral("D:\\Station\\Logs"));
        QCOMPARE(portDevice(loaded.reading, 5), QStringLiteral("\\\\.\\COM12"));
        // A missing file is reported as missing, with exactly one problem.
        useSettingsFile(folder.filePath(QStringLiteral("none.ini")));
        const LoadedSettings missing = loadSettings();
        QVERIFY(missing.missing);
        QCOMPARE(missing.problems().size(), std::size_t(1));
        // Goes back to the default file so later slots do not read this folder's file.
        useSettingsFile(QString());
    }

    void settingsFileBytes_data() {
        QTest::addColumn<QByteArray>("contents");  // empty: the path is a folder
        QTest::addColumn<bool>("create");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("whole") << QByteArray("[Units]\r\n05=Pump\r\n") << true << 100 << QByteArray("[Units]\r\n05=Pump\r\n") << false << false;
        // The limit caps the bytes read: abcdef with a limit of 4 gives abcd. An empty file is
        // neither missing nor unreadable.
        QTest::newRow("cut at the limit") << QByteArray("abcdef") << true << 4 << QByteArray("abcd") << false << false;
        QTest::newRow("empty") << QByteArray() << true << 10 << QByteArray() << false << false;
        QTest::newRow("missing") << QByteArray() << false << 10 << QByteArray() << true << false;
    }
    void settingsFileBytes() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, create);
        QFETCH(int, limit);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Corvanta.ini"));
        if (create) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        // Reads at most limit bytes of the file at path.
        const SettingsFileBytes read = readSettingsFileBytes(path, std::size_t(limit));
        QTEST(QByteArray::fromStdString(read.text), "text");
        QTEST(read.missing, "missing");
        QTEST(!read.unreadable.empty(), "unreadable");
    }

    void aFolderIsUnreadableInTheSystemsWords() {
        QTemporaryDir folder;
        // Opening a folder as a file fails with access denied. The result is unreadable, with the
        // system's text for that error, and not missing.
        const SettingsFileBytes read = readSettingsFileBytes(folder.path(), 10);
        QVERIFY(!read.missing);
        QCOMPARE(read.unreadable, windowsErrorText(ERROR_ACCESS_DENIED));
    }

    void systemTextsEndWithoutPeriodOrLineEnd() {
        const std::string text = windowsErrorText(ERROR_FILE_NOT_FOUND);
        QVERIFY(!text.empty());
        QVERIFY(text.back() != '.' && text.back() != '\n' && text.back() != '\r');
        // A code the system has no text for falls back to text beginning "Windows error ".
        QCOMPARE(windowsErrorText(0x20001234u).rfind("Windows error ", 0), std::size_t(0));
    }

    // Each row gives a system error code, an optional holder text, and how the message must begin
    // and end; the text between is not checked.
    void comPortMessages_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("ends");
        const QString system = QString::fromStdString(windowsErrorText(ERROR_FILE_NOT_FOUND));
        QTest::newRow("missing") << int(ERROR_FILE_NOT_FOUND) << QString()
                                 << "Com 5 (COM5) does not exist: " + system + ". Choose another port, or set Ports/Com5 in "
                                 << "to the serial device to use. Device Manager lists the COM ports of this PC under "
                                    "\"Ports (COM & LPT)\".";
        // With a holder known, the message quotes it and ends at its advice. Without one, in the
        // next row, more text follows that advice and the message ends with "may hold it.".
        QTest::newRow("held by a station")
            << int(ERROR_ACCESS_DENIED) << QStringLiteral("corvanta (process 12, user ann)")
            << QStringLiteral("Com 5 (COM5) is in use by another program, corvanta (process 12, user ann). Close that "
                              "program, or choose another port.")
            << QStringLiteral("choose another port.");
        QTest::newRow("held by another program")
            << int(ERROR_ACCESS_DENIED) << QString()
            << QStringLiteral("Com 5 (COM5) is in use by another program. Close that program, or choose another port. ")
            << QStringLiteral("may hold it.");
        QTest::newRow("not a serial port") << int(ERROR_INVALID_FUNCTION) << QString()
                                           << QStringLiteral("Com 5 (COM5) is not a serial port.")
                                           << QStringLiteral("\"Ports (COM & LPT)\".");
        QTest::newRow("other") << int(ERROR_GEN_FAILURE) << QString()
                               << "Com 5 (COM5) cannot be opened: " + QString::fromStdString(windowsErrorText(ERROR_GEN_FAILURE))
                               << QStringLiteral(".");
    }
    void comPortMessages() {
        QFETCH(int, code);
        QFETCH(QString, holder);
        QFETCH(QString, begins);
        QFETCH(QString, ends);
        // The port number and device open every message. The settings file's path falls between
        // begins and ends in the missing row.
        OpenFailureContext context;
        context.portNumber = 5;
        context.device = "COM5";
        context.settings = "19200,n,8,1";
        context.settingsFile = "C:\\Users\\ann\\AppData\\Roaming\\Corvanta\\Corvanta.ini";
        context.holder = holder.toStdString();
        const QString text = QString::fromStdString(describeWindowsOpenFailure(DWORD(code), context));
        QVERIFY2(text.startsWith(begins), qPrintable(text));
        QVERIFY2(text.endsWith(ends), qPrintable(text));
    }

    // The broker's password: the first line of a file of the user's own; a
    // file that everyone may read is refused, naming the group. The access
    // lists are set as Properties > Security would, since what a new file
    // inherits differs (wine lets everyone read what the Unix mode lets others).
    void thePasswordFileMustBeTheUsersOwn() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("broker.pw"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the first line is the password, without its CRLF.
        file.write("s3cret\r\nsecond line\r\n");
        file.close();
        const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
        // Only the current user may read and write the file, so it is accepted.
        QVERIFY(setAccess(name, {L"CURRENT_USER"}));
        QString why;
        const auto password = readPasswordFile(path, why);
        QVERIFY2(password.has_value(), qPrintable(why));
        QCOMPARE(*password, std::string("s3cret"));

        // Adding Everyone makes the file readable by all, so it is refused, and why names that
        // group first.
        QVERIFY(setAccess(name, {L"CURRENT_USER", L"Everyone"}));
        QVERIFY(!readPasswordFile(path, why).has_value());
        QVERIFY2(why.startsWith(QLatin1String("the group Everyone can read it")), qPrintable(why));
    }

    void theClaimNamesOnePortWhateverItIsCalled() {
        QCOMPARE(PortClaim::nameFor("COM5"), std::string("Local\\corvanta-port-COM5"));
        QCOMPARE(PortClaim::nameFor("com5"), std::string("Local\\corvanta-port-COM5"));
        QCOMPARE(PortClaim::nameFor("\\\\.\\COM12"), std::string("Local\\corvanta-port-COM12"));
    }

    // Another process holds the port: the claim is refused and names it;
    // once that process is gone, even killed, the port is free again.
    void aSecondStationIsToldWhoHoldsThePort() {
        // Run twice: once the holder ends on its own after a line on its stdin, once it is killed.
        // Either way the port must be claimable afterwards.
        for (const bool killed : {false, true}) {
            QProcess holder;
            // The test program itself in --hold mode, handled in main. Waiting for its held line
            // makes sure the claim exists before the second try.
            holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), QStringLiteral("COM23")});
            QVERIFY(holder.waitForStarted(10000));
            QVERIFY(holder.waitForReadyRead(10000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
            {
                // The lower-case spelling still collides, since nameFor folds case.
                const PortClaim second("com23");
                QVERIFY(!second.claimed());
                const std::string expected = "(process " + std::to_string(holder.processId()) + ", user " +
                                             processLoginName() + ")";
                // The holder text begins with the holding program's name and gives its process id
                // and login name.
                QVERIFY2(second.holder().find(expected) != std::string::npos, second.holder().c_str());
                QVERIFY2(second.holder().rfind("tst_windows_platform (", 0) == 0, second.holder().c_str());
            }
            if (killed) {
                holder.kill();
            } else {
                holder.write("\n");
                holder.closeWriteChannel();
            }
            QVERIFY(holder.waitForFinished(10000));
            // Once the holder has ended, a new claim succeeds.
            const PortClaim again("COM23");
            QVERIFY(again.claimed());
        }
    }

    void theLoginNameIsTheSystemsUser() {
        // 257 is UNLEN plus one for the terminating NUL.
        wchar_t name[257];
        DWORD size = 257;
        QVERIFY(GetUserNameW(name, &size));
        QCOMPARE(processLoginName(), fromWide(name));
        QVERIFY(!processLoginName().empty());
    }

    // Ctrl+C reaches the station as SIGINT, on its own thread, and the
    // handler does not hold the console up. Needs a console: run.sh gives
    // wine a pseudo-terminal.
    void ctrlCStopsTheStationAsSigint() {
        QObject context;
        std::string reason;
        QThread* on = nullptr;
        QVERIFY(watchStopRequests(&context, [&](const std::string& why) {
            reason = why;
            on = QThread::currentThread();
        }));
        // Process group 0 sends the event to every process on this console, this one included.
        QVERIFY(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        // QTRY_COMPARE runs the event loop until the callback has run. Checking its thread shows
        // it is delivered on the context's thread, not the system's handler thread.
        QTRY_COMPARE(reason, std::string("SIGINT"));
        QCOMPARE(on, QThread::currentThread());
        // Tells the watcher the stop has been handled, so the next slot can watch again.
        stopRequestsDone();
    }

    // One station per log folder: the second taking, even in this process,
    // is refused and reads the holder's line past the holder's lock.
    void aLogFolderHasOneHolder() {
        QTemporaryDir dir;
        const std::filesystem::path folder = std::filesystem::path(dir.path().toStdWString()) / L"logs";
        {
            // The folder did not exist before; taking the lock makes it and writes the holder's
            // line, ending in CRLF, to the lock file.
            LogFolderLock first(folder);
            QVERIFY2(first.held(), first.error().c_str());
            QFile file(QString::fromStdWString((folder / kLogFolderLockName).wstring()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray named = file.readAll();
            QCOMPARE(named, QByteArray::fromStdString(LogFolderLock::thisHolder() + "\r\n"));
            QVERIFY(named.startsWith("tst_windows_platform (process "));
            // A second taking in the same process is still refused, and it reads the first
            // holder's line while the first lock holds the file.
            LogFolderLock second(folder);
            QCOMPARE(second.outcome(), LogFolderLock::Outcome::HeldByAnother);
            QCOMPARE(second.holder(), LogFolderLock::thisHolder());
        }
        // The first lock was released at the end of its scope, so the folder can be taken again.
        LogFolderLock again(folder);
        QVERIFY(again.held());
    }

    // A console's close: the station is asked to stop as by SIGTERM, and the
    // handler, after which Windows ends the program at once, returns only
    // once the station says it has ended (its journal's STATION-STOP
    // written). No program can close another's console, so the test calls
    // the handler on a thread of its own, as the system does.
    void aConsoleCloseLetsTheStationEndFirst() {
        QObject context;
        std::string reason;
        std::atomic<bool> ended{false};
        QVERIFY(watchStopRequests(&context, [&](const std::string& why) {
            reason = why;
            // The engine's end takes a while.
            QTimer::singleShot(300, &context, [&ended] {
                ended = true;
                stopRequestsDone();
            });
        }));
        std::atomic<bool> returned{false};
        bool endedFirst = false;
        BOOL handled = FALSE;
        // onConsoleEvent is called on a thread of its own, as the system calls it, and must block
        // until stopRequestsDone.
        std::thread system([&] {
            handled = onConsoleEvent(CTRL_CLOSE_EVENT);
            // Read just after the handler returns, so true shows the station had ended before the
            // return.
            endedFirst = ended.load();
            returned = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 10000);
        system.join();
        QCOMPARE(reason, std::string("SIGTERM"));
        QVERIFY(handled);
        QVERIFY(endedFirst);
    }

    void theToneIsTheStationsWave() {
        const QUrl tone(QStringLiteral("qrc:/corvanta/sounds/alarm.wav"));
        QObject owner;
        auto output = openToneOutput(tone, &owner, [] {});
        // openToneOutput gives nullptr when there is no wave output device, so having an output
        // must match whether any device exists.
        QCOMPARE(output != nullptr, waveOutGetNumDevs() > 0);
        if (output) {
            QElapsedTimer asking;
            asking.start();
            QVERIFY(output->play());
            // play must return within 200 ms instead of waiting for the tone to end.
            QVERIFY2(asking.elapsed() < 200, "PlaySound waited for the tone");
        }
        // A resource that does not exist gives no output.
        QVERIFY(openToneOutput(QUrl(QStringLiteral("qrc:/no/such/tone.wav")), &owner, [] {}) == nullptr);
    }
};

int main(int argc, char* argv[]) {
    // The other station of the claim test: holds the port until told to end.
    if (argc == 3 && std::string(argv[1]) == "--hold") {
        const PortClaim claim(argv[2]);
        std::printf(claim.claimed() ? "held\n" : "refused\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    // Anything else runs the test slots in order.
    QCoreApplication app(argc, argv);
    WindowsPlatformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windows_platform.moc"
