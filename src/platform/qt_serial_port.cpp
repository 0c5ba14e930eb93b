#include "platform/qt_serial_port.h"

#include <QFileInfo>
#include <algorithm>

#include "link/settle_wait.h"
#include "platform/line_settings.h"
#include "platform/open_failure.h"
#include "platform/port_lock.h"
#include "platform/settings.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace corvanta {

namespace {

QSerialPort::Parity qtParity(LineParity parity) {
    switch (parity) {
    case LineParity::None: return QSerialPort::NoParity;
    case LineParity::Even: return QSerialPort::EvenParity;
    case LineParity::Odd: return QSerialPort::OddParity;
    case LineParity::Mark: return QSerialPort::MarkParity;
    case LineParity::Space: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits qtStopBits(int stopHalfBits) {
    switch (stopHalfBits) {
    case 3: return QSerialPort::OneAndHalfStop;
    case 4: return QSerialPort::TwoStop;
    default: return QSerialPort::OneStop;
    }
}

OpenFailure classify(QSerialPort::SerialPortError error, const QString& device) {
    // A file, a folder or a device that is no terminal (/dev/null): the
    // operator named the wrong thing, as with a device that does not exist.
    if (error == QSerialPort::UnsupportedOperationError) return OpenFailure::NotASerialPort;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) == 0 && !S_ISCHR(info.st_mode)) {
        return OpenFailure::NotASerialPort;
    }
#endif
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::NotFound;
    case QSerialPort::PermissionError:
        // Qt reports both a denied open and a device locked by another
        // program as a permission error; only the file's access rights tell
        // them apart.
#ifdef Q_OS_UNIX
        if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0) {
            return OpenFailure::NoAccess;
        }
        return OpenFailure::InUse;
#else
        return OpenFailure::InUse;
#endif
    default:
        return OpenFailure::Other;
    }
}

}  // namespace

QtSerialPort::QtSerialPort(QObject* parent) : QtSerialPort([](int port) { return portDevice(port); }, parent) {}

QtSerialPort::QtSerialPort(DeviceLookup lookup, QObject* parent)
    : QObject(parent), lookup_(std::move(lookup)) {
    ownWait_.setHandler(EngineWait::PortSlot, [this] { checkDrained(); });
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialPort::deliverReceived);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

QtSerialPort::~QtSerialPort() { close(); }

void QtSerialPort::attach(EngineWait& wait, Transmitter& transmitter) {
    ownWait_.clearDeadline(EngineWait::PortSlot);
    wait_ = &wait;
    tx_ = &transmitter;
    wait_->setHandler(EngineWait::PortSlot, [this] { checkDrained(); });
}

bool QtSerialPort::open(int portNumber, const std::string& settingsText, std::string& error) {
    close();
    OpenFailureContext context;
    context.portNumber = portNumber;
    context.settings = settingsText;
    const QString configured = lookup_(portNumber);
    context.device = configured.toStdString();

    const auto settings = parseLineSettings(settingsText);
    if (!settings) {
        error = describeOpenFailure(OpenFailure::BadSettings, context);
        return false;
    }

    // QSerialPort takes a path as it is; a symlink (as udev and the unit
    // simulator make) is opened through its target so that the lock file
    // names the real device.
    QString device = configured;
    const QFileInfo info(configured);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty()) device = target;
    }
    port_.setPortName(device);
    port_.setBaudRate(settings->baudRate);
    port_.setParity(qtParity(settings->parity));
    port_.setDataBits(static_cast<QSerialPort::DataBits>(settings->dataBits));
    port_.setStopBits(qtStopBits(settings->stopHalfBits));
    port_.setFlowControl(QSerialPort::NoFlowControl);

    if (!port_.open(QIODevice::ReadWrite)) {
        const auto kind = classify(port_.error(), device);
        context.systemText = port_.errorString().toStdString();
        context.accessGroup = serialAccessGroup(device.toStdString());
        if (context.accessGroup.empty()) context.owner = deviceOwner(device.toStdString());
        context.settingsFile = settingsFilePath().toStdString();
        if (kind == OpenFailure::InUse) context.holder = portHolder(device.toStdString());
        port_.clearError();
        error = describeOpenFailure(kind, context);
        return false;
    }
    if (!lockPort(static_cast<int>(port_.handle()))) {
        port_.close();
        port_.clearError();
        context.holder = portHolder(device.toStdString());
        error = describeOpenFailure(OpenFailure::InUse, context);
        return false;
    }
    // Whatever the line brought while nobody listened belongs to no poll.
    port_.clear(QSerialPort::AllDirections);
    openedDevice_ = device;
    configuredDevice_ = configured;
    port_.clearError();
    ++generation_;
    characterTime_ = std::chrono::microseconds(settings->characterMicroseconds());
    rtsUnsupported_ = false;
    lossPending_ = false;
    if (opened_) opened_();
    return true;
}

void QtSerialPort::close() {
    wait_->clearDeadline(EngineWait::PortSlot);
    unsent_.reset();
    noteLineClosed(*tx_);
    received_.clear();
    ++generation_;
    lossPending_ = false;
    if (port_.isOpen()) port_.close();
    port_.clearError();
}

bool QtSerialPort::isOpen() const { return port_.isOpen(); }

bool QtSerialPort::setRequestToSend(bool on) {
    if (!port_.isOpen() || rtsUnsupported_) return false;
    insideRtsCall_ = true;
    const bool done = port_.setRequestToSend(on);
    insideRtsCall_ = false;
    if (!done) {
        // A pseudo-terminal has no modem lines (ENOTTY); asking again on
        // every frame would only cost two system calls each time.
        if (port_.error() == QSerialPort::UnsupportedOperationError) rtsUnsupported_ = true;
        port_.clearError();
    }
    return done;
}

bool QtSerialPort::writeChar(char c) { return write(c, std::chrono::nanoseconds::zero()); }

bool QtSerialPort::writeLastChar(char c, int settleCount) {
    return write(c, settleDuration(settleCount));
}

bool QtSerialPort::write(char c, std::chrono::nanoseconds holdAfterSent) {
    if (!port_.isOpen()) return false;
    bool handedOver = false;
#ifdef Q_OS_UNIX
    // Straight to the descriptor: QSerialPort would buffer the byte and arm
    // a write notifier, one more wake-up per character for nothing.
    const auto written = writeOne(c);
    if (!written) return false;
    handedOver = *written;
    // The system's queue is full or its output stopped (flow control, a
    // stalled driver): the byte is offered again at each look, and the
    // character is not sent until it is taken. QSerialPort's own queue
    // would take the refusal for a device gone, and the line for lost.
    if (!handedOver) unsent_ = c;
#else
    if (!handedOver) {
        // The OS buffer is full (or no descriptor to write to): let
        // QSerialPort queue the byte; checkDrained() waits until it is out.
        if (port_.write(&c, 1) != 1) return false;
        port_.flush();
    }
#endif
    noteHandedOver(*tx_, std::chrono::steady_clock::now(), characterTime_, holdAfterSent);
    wait_->setDeadline(EngineWait::PortSlot, tx_->checkAt);
    return true;
}

bool QtSerialPort::readChar(char& c) {
    if (received_.empty()) return false;
    c = received_.front();
    received_.pop_front();
    return true;
}

bool QtSerialPort::inputWaiting() const {
    if (!received_.empty()) return true;
    if (!port_.isOpen()) return false;
    if (port_.bytesAvailable() > 0) return true;
#if defined(Q_OS_UNIX) && defined(FIONREAD)
    int queued = 0;
    if (::ioctl(port_.handle(), FIONREAD, &queued) == 0) return queued > 0;
#endif
    return false;
}

int QtSerialPort::osOutputQueue() const {
    if (queueProbe_) return queueProbe_();
#if defined(Q_OS_UNIX) && defined(TIOCOUTQ)
    int queued = 0;
    if (::ioctl(port_.handle(), TIOCOUTQ, &queued) == 0) return queued;
#endif
    return 0;
}

#ifdef Q_OS_UNIX
std::optional<bool> QtSerialPort::writeOne(char c) {
    ssize_t written;
    do {
        written = ::write(port_.handle(), &c, 1);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        noticeLoss();
        return std::nullopt;
    }
    return written == 1;
}
#endif

PortOutput QtSerialPort::output() {
#ifdef Q_OS_UNIX
    if (unsent_) {
        // Taken now or not: either way not handed over before this look, so
        // the character's time counts from here.
        if (writeOne(*unsent_).value_or(true)) unsent_.reset();
        return {false, 0};
    }
#endif
    if (port_.bytesToWrite() > 0) {
        // The OS did not take the byte yet (its buffer was full): push it on.
        port_.flush();
        return {false, 0};
    }
    return {true, osOutputQueue()};
}

void QtSerialPort::checkDrained() {
    while (port_.isOpen()) {
        const auto due = characterCheckDue(*tx_);
        if (!due) return;
        if (*due > std::chrono::steady_clock::now()) {
            wait_->setDeadline(EngineWait::PortSlot, *due);
            return;
        }
        // The handler of the send-complete writes the next character, if any.
        if (checkCharacter(*tx_, std::chrono::steady_clock::now(), characterTime_, output()) ==
            CharacterCheck::Sent) {
            raise(CommSendComplete);
        }
    }
}

void QtSerialPort::deliverReceived() {
    const QByteArray bytes = port_.readAll();
    received_.insert(received_.end(), bytes.begin(), bytes.end());
    deliver();
}

bool QtSerialPort::receiveInPlace() {
#ifdef Q_OS_UNIX
    // QSerialPort's own buffer is always empty here: every readyRead takes
    // all of it at once. So bytes read straight off the descriptor keep their order.
    if (!port_.isOpen() || lossPending_) return false;
    char buffer[4096];
    ssize_t got;
    do {
        got = ::read(port_.handle(), buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // End of file or an error: QSerialPort's notifier sees it as well and
    // tells what it is; the event loop's turn.
    if (got <= 0) return false;
    received_.insert(received_.end(), buffer, buffer + got);
    deliver();
    return true;
#else
    return false;
#endif
}

void QtSerialPort::deliver() {
    // A handler that runs a nested event loop (a modal box) may bring us back
    // here; the outer loop then delivers what the inner call queued, in order.
    if (delivering_) return;
    delivering_ = true;
    while (!received_.empty() && port_.isOpen()) {
        const auto before = received_.size();
        raise(CommReceive);
        // A handler that did not take its byte would otherwise be offered it forever.
        if (received_.size() == before) received_.pop_front();
    }
    delivering_ = false;
}

void QtSerialPort::raise(int event) {
    if (handler_) handler_(event);
    emit commEvent(event);
}

void QtSerialPort::onError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ResourceError || insideRtsCall_) return;
    noticeLoss();
}

void QtSerialPort::noticeLoss() {
    if (lossPending_ || !port_.isOpen()) return;
    lossPending_ = true;
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != generation_ || !port_.isOpen()) return;
            lossPending_ = false;
            // Stop the notifiers of a dead descriptor before anyone else runs.
            close();
            emit portLost();
        },
        Qt::QueuedConnection);
}

}  // namespace corvanta
