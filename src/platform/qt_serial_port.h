#pragma once
// QSerialPort behind the core's SerialPort.
//
// Events, raised through commEvent() on the UI thread:
//  - CommSendComplete once the character written last has physically left the
//    port: no sooner than one character time after the OS took it, and only
//    when the OS output queue is empty. bytesWritten() only says the OS took
//    it, and a blocking drain would stall the UI thread for up to 25 ms on a
//    USB adapter, so the port polls the queue on a microsecond timer instead.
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

#include "protocol/serial_port.h"
#include "platform/micro_timer.h"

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
    bool readChar(char& c) override;
    bool inputWaiting() const override;

    // The device file actually opened (a symlink resolved), for messages and tests.
    QString openedDevice() const { return openedDevice_; }

signals:
    void commEvent(int event);
    void portLost();

private:
    void checkDrained();
    void deliverReceived();
    void onError(QSerialPort::SerialPortError error);
    // Queues portLost() for the event loop, once per loss.
    void noticeLoss();
    int osOutputQueue() const;

    DeviceLookup lookup_;
    QSerialPort port_;
    QString openedDevice_;
    MicroTimer drainTimer_;
    std::chrono::microseconds characterTime_{521};
    std::chrono::steady_clock::time_point acceptedAt_{};
    // Bytes read from the port and not yet handed to the core. Filled and
    // emptied in the same readyRead handler, so it never holds more than one
    // read of the port's buffer.
    std::deque<char> received_;
    bool delivering_ = false;
    bool insideRtsCall_ = false;
    bool rtsUnsupported_ = false;
    bool lossPending_ = false;
    // Bumped on every open and close so that a loss noticed before a close is
    // not reported against the next opening.
    unsigned generation_ = 0;
};

}  // namespace corvanta
