#pragma once
// QSerialPort behind the core's SerialPort.
//
// Events, raised on the thread that owns the port (the line engine's):
//  - CommSendComplete once the character written last has physically left the
//    port. When that is the transmitter decides (link/transmitter, over the
//    core's record): the port reports the hand-over of each character and,
//    at each look the transmitter asks for, what its output queue still
//    holds (TIOCOUTQ). The looks are deadlines of the engine's one wait
//    (EngineWait::PortSlot). bytesWritten() only says the OS took a byte,
//    and a blocking drain would stall the thread for up to 25 ms on a USB
//    adapter.
//  - CommReceive once per received byte, in order; the core reads that one
//    byte with readChar() inside the event.
// portLost() says the device went away (USB adapter unplugged). It is always
// delivered from the event loop, never from inside a write or a read, so the
// core's handlers are never entered twice.
#include <QObject>
#include <QSerialPort>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "protocol/serial_port.h"
#include "link/transmitter.h"
#include "platform/engine_wait.h"

namespace corvanta {

class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
public:
    // Maps a port number to its device name; the settings store by default.
    using DeviceLookup = std::function<QString(int portNumber)>;

    explicit QtSerialPort(QObject* parent = nullptr);
    QtSerialPort(DeviceLookup lookup, QObject* parent = nullptr);
    ~QtSerialPort() override;

    bool open(int portNumber, const std::string& settings, std::string& error) override;
    void close() override;
    bool isOpen() const override;
    bool setRequestToSend(bool on) override;
    bool writeChar(char c) override;
    bool writeLastChar(char c, int settleCount) override;
    bool readChar(char& c) override;
    bool inputWaiting() const override;
    // The device as the settings store names it (not a symlink's target).
    std::string deviceName() const override { return configuredDevice_.toStdString(); }

    // The station's handler of the events, called in place before commEvent()
    // is emitted: a poll raises about fifteen events, and a plain call spares
    // each of them the signal's dispatch.
    void setEventHandler(std::function<void(int event)> handler) { handler_ = std::move(handler); }
    // Called at the end of every open that got the line, inside open().
    void setOpened(std::function<void()> opened) { opened_ = std::move(opened); }
    // The station's wait and transmitter record in place of the port's own
    // (a port on its own, as in tests, waits through its own EngineWait).
    void attach(EngineWait& wait, Transmitter& transmitter);

    // For a caller that waits on the line itself (the poll pause): the open
    // port's descriptor (-1 when closed), a loss that only the event loop
    // reports, and the received bytes read and delivered in place (false:
    // leave the descriptor to the event loop, at its end or in error).
    int descriptor() const { return port_.isOpen() ? static_cast<int>(port_.handle()) : -1; }
    bool lossPending() const { return lossPending_; }
    bool receiveInPlace();
    std::chrono::microseconds characterTime() const { return characterTime_; }
    // A character written, its send-complete still to come.
    bool sending() const { return characterCheckDue(*tx_).has_value(); }

    // The device file actually opened (a symlink resolved), for messages and tests.
    QString openedDevice() const { return openedDevice_; }

    // Tests: reads the OS output queue's byte count in place of TIOCOUTQ, to
    // play a driver whose queue drains later than the line would.
    using QueueProbe = std::function<int()>;
    void setOutputQueueProbe(QueueProbe probe) { queueProbe_ = std::move(probe); }

signals:
    void commEvent(int event);
    void portLost();

private:
    bool write(char c, std::chrono::nanoseconds holdAfterSent);
    void raise(int event);
    // The transmitter's look at the line, at its deadline: raises the
    // send-complete once the character has left, or sets the next look.
    void checkDrained();
    PortOutput output();
    void deliverReceived();
    // Hands what received_ holds to the core, a byte per event.
    void deliver();
    void onError(QSerialPort::SerialPortError error);
    // Queues portLost() for the event loop, once per loss.
    void noticeLoss();
    int osOutputQueue() const;
#ifdef Q_OS_UNIX
    // One byte straight to the descriptor: taken (true), refused for now
    // (false: the queue full, the output stopped), or the device failed
    // (none; the loss is noticed).
    std::optional<bool> writeOne(char c);
#endif

    DeviceLookup lookup_;
    QueueProbe queueProbe_;
    QSerialPort port_;
    QString openedDevice_;
    QString configuredDevice_;
    EngineWait ownWait_;
    Transmitter ownTransmitter_;
    EngineWait* wait_ = &ownWait_;
    Transmitter* tx_ = &ownTransmitter_;
    std::chrono::microseconds characterTime_{521};
    std::function<void(int)> handler_;
    std::function<void()> opened_;
    // Bytes read from the port and not yet handed to the core. Filled and
    // emptied in the same readyRead handler, so it never holds more than one
    // read of the port's buffer.
    std::deque<char> received_;
    // A byte of a frame the system has not taken yet.
    std::optional<char> unsent_;
    bool delivering_ = false;
    bool insideRtsCall_ = false;
    bool rtsUnsupported_ = false;
    bool lossPending_ = false;
    // Bumped on every open and close so that a loss noticed before a close is
    // not reported against the next opening.
    unsigned generation_ = 0;
};

}  // namespace corvanta
