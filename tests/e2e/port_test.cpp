// The Qt port layer on a real pseudo-terminal: event per received byte,
// send-complete timing, RTS on a device without modem lines, device loss,
// and what an operator reads when a port does not open.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>

#include "event_wait.h"
#include "protocol/serial_port.h"
#include "platform/line_settings.h"
#include "platform/open_failure.h"
#include "platform/qt_serial_port.h"
#include "platform/settings.h"
#include "pseudo_terminal.h"

namespace corvanta::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Each test gets a fresh pseudo-terminal and a port whose device lookup ignores the port number
// and returns the fixture's device member at the time of the call, so a test can point the next
// open at another path by assigning it.
struct PortOnPty : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        device = QString::fromStdString(pty.slaveName());
        port = std::make_unique<QtSerialPort>([this](int) { return device; });
    }
    // Opens as port 1 with the given line text and keeps the port's error text in openError
    // whether or not the open succeeded, so a failed open can be checked for what it says.
    bool open(const std::string& settings = "19200,n,8,1") {
        std::string error;
        const bool opened = port->open(1, settings, error);
        openError = error;
        return opened;
    }

    PseudoTerminal pty;
    QString device;
    std::unique_ptr<QtSerialPort> port;
    std::string openError;
};

TEST_F(PortOnPty, EveryByteDeliveredAsItsOwnEventInOrderWhenManyArriveAtOnce) {
    ASSERT_TRUE(open()) << openError;
    std::string received;
    int events = 0;
    // One readChar per event: 3000 events for 3000 bytes shows that no event carried more than one
    // character, even though the bytes are written in a single call.
    QObject::connect(port.get(), &QtSerialPort::commEvent, [&](int event) {
        ASSERT_EQ(event, CommReceive);
        ++events;
        char c = 0;
        if (port->readChar(c)) received += c;
    });
    std::string sent;
    // Since 7 is odd, the first 256 bytes of i * 7 % 256 take every byte value once, zero
    // included, so no value is lost or altered on the way through.
    for (int i = 0; i < 3000; ++i) sent += static_cast<char>(i * 7 % 256);
    ASSERT_TRUE(pty.write(sent));
    ASSERT_TRUE(waitFor([&] { return received.size() >= sent.size(); }));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(events, 3000);
    // Once everything has been delivered, nothing is left to read.
    char none = 0;
    EXPECT_FALSE(port->readChar(none));
}

// The pacer writes the next character on each send-complete; none may come
// before the previous character could have left the wire.
TEST_F(PortOnPty, InputWaitingSeesBytesNotYetHandedOver) {
    ASSERT_TRUE(open()) << openError;
    std::string received;
    QObject::connect(port.get(), &QtSerialPort::commEvent, [&](int event) {
        char c = 0;
        if (event == CommReceive && port->readChar(c)) received += c;
    });
    // Nothing is queued before the test writes.
    EXPECT_FALSE(port->inputWaiting());
    ASSERT_TRUE(pty.write("abc"));
    // In the system's queue, with no event loop run to read them yet.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Polls every millisecond, for at most 5 s, without running the event loop, so no receive
    // event can be delivered in the meantime.
    while (!port->inputWaiting() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(port->inputWaiting());
    // The bytes are seen as waiting while no handler has read any of them yet.
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(waitFor([&] { return received.size() == 3; }));
    // Reading all three through the events leaves nothing waiting.
    EXPECT_FALSE(port->inputWaiting());
}

TEST_F(PortOnPty, SendCompleteNeverBeforeOneCharacterTime) {
    struct Case {
        std::string settings;
        long minimumMicroseconds;
    };
    // Character time is start bit plus data, parity and stop bits over the baud rate: 8N1 at 19200
    // is 10 bits, 10 / 19200 s = 520.8 µs, so 521; 8E2 at 9600 is 1 + 8 + 1 + 2 = 12 bits, 1250
    // µs.
    for (const Case& c : {Case{"19200,n,8,1", 521}, Case{"9600,e,8,2", 1250}}) {
        SCOPED_TRACE(c.settings);
        ASSERT_TRUE(open(c.settings)) << openError;
        const std::string frame = "\x01" "05\x02\x05\x03";
        // The first character is written outside the handler and each later one from the
        // send-complete of the one before, so every delay covers exactly one character's wait.
        std::size_t next = 0;
        std::vector<long> delays;
        Clock::time_point writtenAt;
        QMetaObject::Connection connection =
            QObject::connect(port.get(), &QtSerialPort::commEvent, [&](int event) {
                if (event != CommSendComplete) return;
                delays.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                     Clock::now() - writtenAt).count());
                // The last send-complete only records its delay, which gives one delay per frame
                // character.
                if (next < frame.size()) {
                    writtenAt = Clock::now();
                    port->writeChar(frame[next++]);
                }
            });
        writtenAt = Clock::now();
        ASSERT_TRUE(port->writeChar(frame[next++]));
        ASSERT_TRUE(waitFor([&] { return delays.size() == frame.size(); }));
        for (long delay : delays) EXPECT_GE(delay, c.minimumMicroseconds);
        // The whole frame must reach the master side, in order.
        EXPECT_EQ(pty.readAvailable(), frame);
        // Dropped and closed so the next case opens afresh with its own settings and the handler,
        // which refers to this iteration's locals, does not run again.
        QObject::disconnect(connection);
        port->close();
    }
}

// A USB adapter's driver may report its queue empty while the last byte is
// still in the adapter's own shift register: once the OS queue has held
// something, a full character time must pass after it first reads empty.
TEST_F(PortOnPty, SendCompleteAFullCharacterTimeAfterALateQueueFirstReadsEmpty) {
    ASSERT_TRUE(open()) << openError;
    struct Case {
        const char* what;
        int checksWithBytesQueued;
    };
    for (const Case& c : {Case{"queue empty at once", 0}, Case{"one check late", 1},
                          Case{"three checks late", 3}}) {
        SCOPED_TRACE(c.what);
        int checks = 0;
        Clock::time_point firstEmpty{};
        // The probe reports one queued byte for the first checksWithBytesQueued checks, then an
        // empty queue, and records when it first read empty.
        port->setOutputQueueProbe([&] {
            if (++checks <= c.checksWithBytesQueued) return 1;
            if (firstEmpty == Clock::time_point{}) firstEmpty = Clock::now();
            return 0;
        });
        Clock::time_point completedAt{};
        QMetaObject::Connection connection = QObject::connect(
            port.get(), &QtSerialPort::commEvent, [&](int event) {
                if (event == CommSendComplete) completedAt = Clock::now();
            });
        const auto writtenAt = Clock::now();
        ASSERT_TRUE(port->writeChar('A'));
        ASSERT_TRUE(waitFor([&] { return completedAt != Clock::time_point{}; }));
        QObject::disconnect(connection);
        // The port must have consulted the probe until it read empty.
        ASSERT_NE(firstEmpty, Clock::time_point{});
        const auto micros = [](auto d) {
            return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
        };
        EXPECT_GE(micros(completedAt - writtenAt), 521);
        // With an empty queue at once only the time from the write is checked; the extra character
        // time after the first empty reading is asked for only once the queue has held something.
        if (c.checksWithBytesQueued > 0) {
            EXPECT_GE(micros(completedAt - firstEmpty), 521);
        }
        EXPECT_EQ(pty.readAvailable(), "A");
    }
}

// The settle after a frame's last character is part of that character's wait:
// its send-complete comes no sooner than a character time and the settle.
TEST_F(PortOnPty, LastCharacterSendCompleteWaitsForTheSettleToo) {
    ASSERT_TRUE(open()) << openError;
    struct Case {
        int settleCount;
        long minimumMicroseconds;
    };
    // A settle count of 3000 is expected to add at least 600 µs to the 521 µs character time; a
    // count of 0 leaves the character time alone.
    for (const Case& c : {Case{3000, 521 + 600}, Case{0, 521}}) {
        SCOPED_TRACE(c.settleCount);
        Clock::time_point completedAt{};
        QMetaObject::Connection connection = QObject::connect(
            port.get(), &QtSerialPort::commEvent, [&](int event) {
                if (event == CommSendComplete) completedAt = Clock::now();
            });
        const auto writtenAt = Clock::now();
        ASSERT_TRUE(port->writeLastChar('\x03', c.settleCount));
        ASSERT_TRUE(waitFor([&] { return completedAt != Clock::time_point{}; }));
        QObject::disconnect(connection);
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(completedAt - writtenAt)
                      .count(),
                  c.minimumMicroseconds);
        EXPECT_EQ(pty.readAvailable(), "\x03");
    }
}

// A pseudo-terminal has no modem lines: both RTS calls report failure, yet the port stays open, no
// loss is signalled, and writing still works.
TEST_F(PortOnPty, RtsRefusedByPseudoTerminalFailsQuietly) {
    ASSERT_TRUE(open()) << openError;
    int lost = 0;
    QObject::connect(port.get(), &QtSerialPort::portLost, [&] { ++lost; });
    EXPECT_FALSE(port->setRequestToSend(true));
    EXPECT_FALSE(port->setRequestToSend(false));
    EXPECT_TRUE(port->isOpen());
    bool sent = false;
    QObject::connect(port.get(), &QtSerialPort::commEvent, [&](int e) { sent |= e == CommSendComplete; });
    ASSERT_TRUE(port->writeChar('A'));
    ASSERT_TRUE(waitFor([&] { return sent; }));
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(pty.readAvailable(), "A");
}

// Closing the master makes the device vanish under the open port.
TEST_F(PortOnPty, VanishedDeviceReportedOnceFromTheEventLoopAndPortClosed) {
    ASSERT_TRUE(open()) << openError;
    int lost = 0;
    bool insideWrite = false;
    bool lostInsideWrite = false;
    QObject::connect(port.get(), &QtSerialPort::portLost, [&] {
        ++lost;
        lostInsideWrite |= insideWrite;
    });
    pty.closeMaster();
    // insideWrite marks the span of the writeChar call; the loss signal must not come from within
    // it but later, from the event loop.
    insideWrite = true;
    port->writeChar('A');
    insideWrite = false;
    ASSERT_TRUE(waitFor([&] { return lost > 0; }));
    EXPECT_FALSE(lostInsideWrite);
    EXPECT_FALSE(port->isOpen());
    // Once the loss is reported, writes fail.
    EXPECT_FALSE(port->writeChar('B'));
    // Nothing more comes of the dead device.
    QTimer settle;
    settle.start(200);
    bool done = false;
    QObject::connect(&settle, &QTimer::timeout, [&] { done = true; });
    waitFor([&] { return done; });
    EXPECT_EQ(lost, 1);
}

// The port is pointed at a symbolic link to the slave.
TEST_F(PortOnPty, SymlinkToThePseudoTerminalOpens) {
    QTemporaryDir dir;
    const QString link = dir.filePath("com1");
    ASSERT_TRUE(QFile::link(device, link));
    device = link;
    ASSERT_TRUE(open()) << openError;
    // The device actually opened is the link's target.
    EXPECT_EQ(port->openedDevice().toStdString(), pty.slaveName());
    // Messages name the device as the operator set it, not the link's target.
    EXPECT_EQ(port->deviceName(), link.toStdString());
    ASSERT_TRUE(pty.write("x"));
    bool received = false;
    QObject::connect(port.get(), &QtSerialPort::commEvent, [&](int e) {
        char c;
        received |= e == CommReceive && port->readChar(c) && c == 'x';
    });
    EXPECT_TRUE(waitFor([&] { return received; }));
}

// Cases: a missing path, a link to that missing path, a regular file, /dev/null, a directory, a
// parity letter that is not valid, and empty line settings; each message must contain every listed
// piece.
TEST_F(PortOnPty, OpenFailuresNameThePortAndWhatToDo) {
    struct Case {
        QString device;
        std::string settings;
        std::vector<std::string> mentions;
    };
    QTemporaryDir dir;
    const QString missing = dir.filePath("no-such-device");
    const QString dangling = dir.filePath("dangling");
    ASSERT_TRUE(QFile::link(missing, dangling));
    const QString plainFile = dir.filePath("plain.txt");
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Case cases[] = {
        {missing, "19200,n,8,1", {"Com 1", missing.toStdString(), "does not exist", "Ports/Com1"}},
        {dangling, "19200,n,8,1", {"Com 1", "does not exist", "Ports/Com1"}},
        // Not serial ports: the same advice as for a missing device.
        {plainFile, "19200,n,8,1", {"Com 1", plainFile.toStdString(), "is not a serial port", "Ports/Com1"}},
        {"/dev/null", "19200,n,8,1", {"Com 1 (/dev/null)", "is not a serial port", "Ports/Com1"}},
        {dir.path(), "19200,n,8,1", {"Com 1", dir.path().toStdString(), "is not a serial port", "Ports/Com1"}},
        {device, "19200,x,8,1", {"Com 1", "\"19200,x,8,1\"", "not valid", "\"19200,n,8,1\""}},
        {device, "", {"Com 1", "not valid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString() + " " + c.settings);
        // Reassigned so the fixture's lookup hands this case's path to the open.
        device = c.device;
        EXPECT_FALSE(open(c.settings));
        EXPECT_FALSE(port->isOpen());
        for (const auto& mention : c.mentions) EXPECT_NE(openError.find(mention), std::string::npos) << openError;
    }
}

// Another program holds the port as the station would: opened and locked
// through Qt (this test program, started again in its holding mode).
TEST_F(PortOnPty, PortInUseByAnotherProgramNamesThatProgram) {
    // The holder is this same test program started with --hold-port on the slave's path; it has up
    // to 10 s to print its first output, which must be "held" before the fixture tries to open.
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-port"), device});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("held"));
    EXPECT_FALSE(open()) << "opened while held";
    // The holder is expected to be named by program and process number.
    const std::string named = "corvanta_e2e_tests (process " + std::to_string(holder.processId()) + ")";
    for (const std::string& mention : {std::string("Com 1"), std::string("in use by another program"), named}) {
        EXPECT_NE(openError.find(mention), std::string::npos) << openError;
    }
    // A port in use must not be reported as a permission error.
    EXPECT_EQ(openError.find("Permission error"), std::string::npos) << openError;
    holder.kill();
    holder.waitForFinished(5000);
}

// A program that keeps the device open without a lock file (it may have
// taken it for itself with TIOCEXCL) is found among the open files.
TEST_F(PortOnPty, HolderWithoutALockFileFoundByItsOpenDevice) {
    // Nobody holds the slave yet, the fixture's port included, since this test never opens it.
    EXPECT_EQ(portHolder(pty.slaveName()), "");
    QProcess holder;
    // sleep keeps the slave open as its standard input and writes no lock file.
    holder.setStandardInputFile(device);
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    EXPECT_EQ(portHolder(pty.slaveName()), "sleep (process " + std::to_string(holder.processId()) + ")");
    holder.kill();
    holder.waitForFinished(5000);
}

// The process number is taken from the first line, leading spaces allowed and a final newline
// optional; an empty file, a blank first line, text that is not a number, zero and negative
// numbers give no process.
TEST(PortLockFile, ProcessOfEachLockFileFormat) {
    const std::pair<std::string, std::optional<long>> cases[] = {
        {"4242\ncorvanta\nstation\n", 4242},   // Qt's own lock files
        {"      4242\n", 4242},                  // the HDB format of UUCP tools
        {"4242", 4242},
        {"", std::nullopt},
        {"\n4242\n", std::nullopt},
        {"pid\n", std::nullopt},
        {"0\n", std::nullopt},
        {"-7\n", std::nullopt},
    };
    for (const auto& [contents, process] : cases) {
        EXPECT_EQ(lockFileProcess(contents), process) << contents;
    }
}

// An empty entry would make every day folder relative, under whatever
// folder the station happened to be started from.
TEST(LogFolderSetting, EmptyEntryMeansTheDefaultFolder) {
    // The settings store is real: the key is set or removed for each case and removed again at the
    // end.
    const auto settingsStore = openSettingsStore();
    QSettings& settings = *settingsStore;
    const QString key = QStringLiteral("Logs/Folder");
    const QString fallback = QDir::homePath() + QStringLiteral("/Logfiles");
    // An absent key, an empty value and one of only spaces all give the folder Logfiles under the
    // home directory; an absolute path is kept as written.
    const std::pair<QVariant, QString> cases[] = {
        {QVariant(), fallback},
        {QStringLiteral(""), fallback},
        {QStringLiteral("  "), fallback},
        {QStringLiteral("/srv/corvanta/logs"), QStringLiteral("/srv/corvanta/logs")},
    };
    for (const auto& [stored, folder] : cases) {
        if (stored.isValid()) {
            settings.setValue(key, stored);
        } else {
            settings.remove(key);
        }
        // Flushed to the store before logFolder is asked.
        settings.sync();
        EXPECT_EQ(logFolder().toStdString(), folder.toStdString()) << '"' << stored.toString().toStdString() << '"';
    }
    settings.remove(key);
}

// The message names port and device, repeats the system's text as a sentence, and quotes the group
// that grants access.
TEST(OpenFailureText, PermissionErrorNamesTheGroupThatGrantsAccess) {
    OpenFailureContext context;
    context.portNumber = 2;
    context.device = "/dev/ttyUSB0";
    context.systemText = "Permission denied";
    context.accessGroup = "dialout";
    const std::string text = describeOpenFailure(OpenFailure::NoAccess, context);
    EXPECT_NE(text.find("Com 2 (/dev/ttyUSB0)"), std::string::npos) << text;
    EXPECT_NE(text.find("Permission denied."), std::string::npos) << text;
    EXPECT_NE(text.find("\"dialout\""), std::string::npos) << text;
    // For a path that does not exist the group falls back to "dialout".
    EXPECT_EQ(serialAccessGroup("/no/such/device"), "dialout");
}

// Joining root's group is no advice to give: a device root keeps to itself
// must be given a group by the administrator.
TEST(OpenFailureText, ADeviceOfRootsGroupNamesItsOwnerAndTheAdministrator) {
    // With no group to offer and a root-owned device, the text names the owner and leaves access
    // to the administrator instead of advising the user to join a group.
    OpenFailureContext context;
    context.portNumber = 1;
    context.device = "/dev/ttyS0";
    context.systemText = "Permission denied";
    context.accessGroup = "";
    context.owner = "root:root";
    const std::string text = describeOpenFailure(OpenFailure::NoAccess, context);
    EXPECT_NE(text.find("belongs to root:root"), std::string::npos) << text;
    EXPECT_NE(text.find("the administrator must grant access"), std::string::npos) << text;
    EXPECT_EQ(text.find("ask the administrator to add your user"), std::string::npos) << text;

    // A real file: its own group, or none when that is root's.
    QTemporaryDir dir;
    // A regular file made by this test: the group reported is the file's own, or empty when its
    // group is gid 0.
    const std::string device = dir.filePath(QStringLiteral("tty")).toStdString();
    QFile file(QString::fromStdString(device));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct stat info {};
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    const group* own = ::getgrgid(info.st_gid);
    EXPECT_EQ(serialAccessGroup(device), info.st_gid == 0 ? std::string() : std::string(own->gr_name));
    // The owner is given in a form that holds a colon, as in "root:root".
    EXPECT_NE(deviceOwner(device).find(':'), std::string::npos);
}

TEST(LineSettingsText, ParsesWhatTheSettingsDialogAndOperatorsWrite) {
    struct Case {
        const char* text;
        bool valid;
        int baud = 0;
        LineParity parity = LineParity::None;
        int dataBits = 0;
        int stopHalfBits = 0;
        long characterMicroseconds = 0;
    };
    // Spaces around fields and an upper-case parity letter are accepted; a missing or extra field,
    // an unknown or doubled parity letter, a baud that is not a positive number, 9 data bits, 3
    // stop bits and text after the baud are not.
    const Case cases[] = {
        {"19200,n,8,1", true, 19200, LineParity::None, 8, 2, 521},
        {"9600,E,7,2", true, 9600, LineParity::Even, 7, 4, 1146},
        {" 19200 , o , 8 , 1.5 ", true, 19200, LineParity::Odd, 8, 3, 599},
        {"115200,m,5,1", true, 115200, LineParity::Mark, 5, 2, 70},
        {"", false},
        {"19200", false},
        {"19200,n,8", false},
        {"19200,n,8,1,1", false},
        {"19200,x,8,1", false},
        {"19200,nn,8,1", false},
        {"abc,n,8,1", false},
        {"-19200,n,8,1", false},
        {"19200,n,9,1", false},
        {"19200,n,8,3", false},
        {"19200 baud,n,8,1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto settings = parseLineSettings(c.text);
        ASSERT_EQ(settings.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(settings->baudRate, c.baud);
        EXPECT_EQ(settings->parity, c.parity);
        EXPECT_EQ(settings->dataBits, c.dataBits);
        EXPECT_EQ(settings->stopHalfBits, c.stopHalfBits);
        EXPECT_EQ(settings->characterMicroseconds(), c.characterMicroseconds);
    }
}

}  // namespace
}  // namespace corvanta::e2e
