#include "platform/windows/win32_serial_port.h"

#include <QDir>
#include <QFileInfo>
#include <QWinEventNotifier>
#include <windows.h>

#include "link/settle_wait.h"
#include "platform/line_settings.h"
#include "platform/open_failure.h"
#include "platform/settings.h"
#include "platform/windows/open_failure_win.h"
#include "platform/windows/port_claim_win.h"
#include "platform/windows/windows_error.h"

namespace corvanta {

struct Win32SerialPort::Overlapped {
    OVERLAPPED read{};
    OVERLAPPED write{};
};

namespace {

BYTE parityOf(LineParity parity) {
    switch (parity) {
    case LineParity::None: return NOPARITY;
    case LineParity::Even: return EVENPARITY;
    case LineParity::Odd: return ODDPARITY;
    case LineParity::Mark: return MARKPARITY;
    case LineParity::Space: return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE stopBitsOf(int stopHalfBits) {
    switch (stopHalfBits) {
    case 3: return ONE5STOPBITS;
    case 4: return TWOSTOPBITS;
    default: return ONESTOPBIT;
    }
}

// "COM5" and "\\.\COM5" alike; COM10 and above exist only under the long name.
std::wstring devicePath(const QString& device) {
    const QString path = device.startsWith(QLatin1String("\\\\.\\")) ? device : QLatin1String("\\\\.\\") + device;
    return path.toStdWString();
}

}  // namespace

Win32SerialPort::Win32SerialPort(QObject* parent)
    : Win32SerialPort([](int port) { return portDevice(port); }, parent) {}

Win32SerialPort::Win32SerialPort(DeviceLookup lookup, QObject* parent)
    : QObject(parent), lookup_(std::move(lookup)), io_(new Overlapped) {
    ownWait_.setHandler(EngineWait::PortSlot, [this] { checkDrained(); });
    readEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writeEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

Win32SerialPort::~Win32SerialPort() {
    close();
    CloseHandle(readEvent_);
    CloseHandle(writeEvent_);
    delete io_;
}

void Win32SerialPort::attach(EngineWait& wait, Transmitter& transmitter) {
    ownWait_.clearDeadline(EngineWait::PortSlot);
    wait_ = &wait;
    tx_ = &transmitter;
    wait_->setHandler(EngineWait::PortSlot, [this] { checkDrained(); });
}

bool Win32SerialPort::open(int portNumber, const std::string& settingsText, std::string& error) {
    close();
    OpenFailureContext context;
    context.portNumber = portNumber;
    context.settings = settingsText;
    const QString configured = lookup_(portNumber);
    context.device = configured.toStdString();
    const QString settingsFile = settingsFilePath();
    context.settingsFile = settingsFile.toStdString();
    // The message tells the operator to set Ports/ComN in that file. Nothing
    // else writes the user's store, so its folder (%APPDATA%\Corvanta) may not
    // be there to put the file in: made when the message is given.
    const auto describe = [&context, &settingsFile](DWORD code) {
        QDir().mkpath(QFileInfo(settingsFile).absolutePath());
        return describeWindowsOpenFailure(code, context);
    };

    const auto settings = parseLineSettings(settingsText);
    if (!settings) {
        error = describeOpenFailure(OpenFailure::BadSettings, context);
        return false;
    }
    // The claim first: a second station is told who holds the port.
    auto claim = std::make_unique<PortClaim>(configured.toStdString());
    if (!claim->claimed()) {
        context.holder = claim->holder();
        error = describe(ERROR_ACCESS_DENIED);
        return false;
    }
    const HANDLE port = CreateFileW(devicePath(configured).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        error = describe(GetLastError());
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts{};
    // A read returns at once with what has arrived, nothing included;
    // writes never time out.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    bool ready = GetCommState(port, &dcb) != 0;
    if (ready) {
        dcb.BaudRate = static_cast<DWORD>(settings->baudRate);
        dcb.ByteSize = static_cast<BYTE>(settings->dataBits);
        dcb.Parity = parityOf(settings->parity);
        dcb.StopBits = stopBitsOf(settings->stopHalfBits);
        dcb.fBinary = TRUE;
        dcb.fParity = settings->parity != LineParity::None;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;  // the station raises it around a frame
        dcb.fAbortOnError = FALSE;
        ready = SetCommState(port, &dcb) && SetCommTimeouts(port, &timeouts) && SetCommMask(port, EV_RXCHAR);
    }
    if (!ready) {
        const DWORD code = GetLastError();
        CloseHandle(port);
        error = describe(code);
        return false;
    }
    // Whatever the line brought while nobody listened belongs to no poll.
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    handle_ = port;
    claim_ = std::move(claim);
    openedDevice_ = configured;
    configuredDevice_ = configured;
    ++generation_;
    characterTime_ = std::chrono::microseconds(settings->characterMicroseconds());
    rtsUnsupported_ = false;
    lossPending_ = false;
    writePending_ = false;
    receiving_ = Receiving::Idle;
    ResetEvent(readEvent_);
    readNotifier_ = new QWinEventNotifier(readEvent_, this);
    connect(readNotifier_, &QWinEventNotifier::activated, this, &Win32SerialPort::received);
    startReceiving();
    if (opened_ && isOpen()) opened_();
    return true;
}

void Win32SerialPort::close() {
    wait_->clearDeadline(EngineWait::PortSlot);
    noteLineClosed(*tx_);
    received_.clear();
    ++generation_;
    lossPending_ = false;
    delete readNotifier_;
    readNotifier_ = nullptr;
    if (handle_ == nullptr) return;
    const HANDLE port = handle_;
    handle_ = nullptr;
    // The pending read, wait or write is cancelled, and its end waited for
    // (at once after a cancel), before the records it writes into go.
    CancelIo(port);
    DWORD ignored = 0;
    if (receiving_ != Receiving::Idle) GetOverlappedResult(port, &io_->read, &ignored, TRUE);
    if (writePending_) GetOverlappedResult(port, &io_->write, &ignored, TRUE);
    receiving_ = Receiving::Idle;
    writePending_ = false;
    CloseHandle(port);
    claim_.reset();
}

bool Win32SerialPort::setRequestToSend(bool on) {
    if (!isOpen() || rtsUnsupported_) return false;
    if (EscapeCommFunction(handle_, on ? SETRTS : CLRRTS)) return true;
    // A port without modem lines (wine's over a pseudo-terminal) refuses
    // every time; asking again on every frame would only cost calls.
    rtsUnsupported_ = true;
    return false;
}

bool Win32SerialPort::writeChar(char c) { return write(c, std::chrono::nanoseconds::zero()); }

bool Win32SerialPort::writeLastChar(char c, int settleCount) { return write(c, settleDuration(settleCount)); }

bool Win32SerialPort::write(char c, std::chrono::nanoseconds holdAfterSent) {
    if (!isOpen() || lossPending_) return false;
    if (writePending_) {
        // The one before has not been taken yet: it is taken before this one goes.
        DWORD done = 0;
        if (!GetOverlappedResult(handle_, &io_->write, &done, TRUE)) {
            noticeLoss();
            return false;
        }
        writePending_ = false;
    }
    io_->write = OVERLAPPED{};
    io_->write.hEvent = writeEvent_;
    ResetEvent(writeEvent_);
    DWORD written = 0;
    if (!WriteFile(handle_, &c, 1, &written, &io_->write)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            noticeLoss();
            return false;
        }
        // The driver took the request and hands the byte over later;
        // output() says the port still holds it until then.
        writePending_ = true;
    }
    noteHandedOver(*tx_, std::chrono::steady_clock::now(), characterTime_, holdAfterSent);
    wait_->setDeadline(EngineWait::PortSlot, tx_->checkAt);
    return true;
}

PortOutput Win32SerialPort::output() {
    if (writePending_) {
        DWORD done = 0;
        if (!GetOverlappedResult(handle_, &io_->write, &done, FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE) return {false, 0};
            noticeLoss();
            return {true, 0};
        }
        writePending_ = false;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status)) {
        noticeLoss();
        return {true, 0};
    }
    return {true, static_cast<int>(status.cbOutQue)};
}

void Win32SerialPort::checkDrained() {
    while (isOpen()) {
        const auto due = characterCheckDue(*tx_);
        if (!due) return;
        if (*due > std::chrono::steady_clock::now()) {
            wait_->setDeadline(EngineWait::PortSlot, *due);
            return;
        }
        if (checkCharacter(*tx_, std::chrono::steady_clock::now(), characterTime_, output()) ==
            CharacterCheck::Sent) {
            raise(CommSendComplete);
        }
    }
}

bool Win32SerialPort::readChar(char& c) {
    if (received_.empty()) return false;
    c = received_.front();
    received_.pop_front();
    return true;
}

bool Win32SerialPort::inputWaiting() const {
    if (!received_.empty()) return true;
    if (!isOpen()) return false;
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(handle_, &errors, &status) && status.cbInQue > 0;
}

void Win32SerialPort::startReceiving() {
    // Each round reads what has arrived; a bounded number of rounds per call,
    // so that a line that never stops talking still lets the event loop run.
    for (int round = 0; round < 64 && isOpen() && !lossPending_; ++round) {
        io_->read = OVERLAPPED{};
        io_->read.hEvent = readEvent_;
        ResetEvent(readEvent_);
        DWORD got = 0;
        if (!ReadFile(handle_, readBuffer_, sizeof readBuffer_, &got, &io_->read)) {
            if (GetLastError() == ERROR_IO_PENDING) {
                receiving_ = Receiving::Reading;
                return;
            }
            noticeLoss();
            return;
        }
        if (got == 0) {
            // Nothing there: wait for the first character to arrive.
            io_->read = OVERLAPPED{};
            io_->read.hEvent = readEvent_;
            ResetEvent(readEvent_);
            commMask_ = 0;
            if (!WaitCommEvent(handle_, &commMask_, &io_->read)) {
                if (GetLastError() == ERROR_IO_PENDING) {
                    receiving_ = Receiving::WaitingForCharacter;
                    return;
                }
                noticeLoss();
                return;
            }
            continue;
        }
        received_.insert(received_.end(), readBuffer_, readBuffer_ + got);
        deliver();
    }
    // Rounds used up: the next ones from the event loop.
    if (isOpen() && !lossPending_) {
        receiving_ = Receiving::Idle;
        SetEvent(readEvent_);
    }
}

void Win32SerialPort::received() {
    if (!isOpen()) return;
    const Receiving was = receiving_;
    receiving_ = Receiving::Idle;
    if (was != Receiving::Idle) {
        DWORD got = 0;
        if (!GetOverlappedResult(handle_, &io_->read, &got, FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE) {
                receiving_ = was;
                return;
            }
            noticeLoss();
            return;
        }
        if (was == Receiving::Reading && got > 0) {
            received_.insert(received_.end(), readBuffer_, readBuffer_ + got);
            deliver();
        }
    }
    startReceiving();
}

void Win32SerialPort::deliver() {
    if (delivering_) return;
    delivering_ = true;
    while (!received_.empty() && isOpen()) {
        const auto before = received_.size();
        raise(CommReceive);
        if (received_.size() == before) received_.pop_front();
    }
    delivering_ = false;
}

void Win32SerialPort::raise(int event) {
    if (handler_) handler_(event);
    emit commEvent(event);
}

void Win32SerialPort::noticeLoss() {
    if (lossPending_ || !isOpen()) return;
    lossPending_ = true;
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != generation_ || !isOpen()) return;
            lossPending_ = false;
            close();
            emit portLost();
        },
        Qt::QueuedConnection);
}

}  // namespace corvanta
