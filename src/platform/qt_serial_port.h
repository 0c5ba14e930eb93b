#pragma once
// QSerialPort behind the core's SerialPort.
//
// Events, raised through commEvent() on the UI thread:
//  - CommSendComplete once the character written last has physically left the
//    port: no sooner than one character time after the OS took it, and only
//    when the OS output queue is empty; if the queue still held bytes at a
//    check, a full character time after the check that first finds it empty
//    (the adapter may still be shifting the last byte out). A frame's last
//    character (writeLastChar) adds its settle to that same wait.
//    bytesWritten() only says the OS took it, and a blocking drain would stall
//    the UI thread for up to 25 ms on a USB adapter, so the port polls the
//    queue on a microsecond timer instead.
//    Where the session allows it (setInlineWaits), a send-complete whose
//    handler writes the next character waits for that one on the spot, to an
//    absolute deadline, and raises its send-complete in a loop: a poll frame
//    then costs one sleep per character instead of a trip through the event
//    loop each. The thread is held at most about one frame's time in one go.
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
    bool writeLastChar(char c, int settleCount) override;
    bool readChar(char& c) override;
    bool inputWaiting() const override;
    // The device as the settings store names it (not a symlink's target).
    std::string deviceName() const override { return configuredDevice_.toStdString(); }

    // The station's handler of the events, called in place before commEvent()
    // is emitted: a poll raises about fifteen events, and a plain call spares
    // each of them the signal's dispatch.
    void setEventHandler(std::function<void(int event)> handler) { handler_ = std::move(handler); }
    // Whether the port may wait for a character on the spot rather than
    // through the event loop; asked at every send-complete. Without it, never.
    void setInlineWaits(std::function<bool()> allowed) { inlineWaits_ = std::move(allowed); }
    // Called at the end of every open that got the line, inside open().
    void setOpened(std::function<void()> opened) { opened_ = std::move(opened); }
    // Runs a handler that may write a character (the poll tick), so that
    // when inline waits are allowed the character is waited for right after
    // it returns, without a trip through the event loop.
    void runPacedHandler(const std::function<void()>& handler);

    // For a caller that waits on the line itself (the poll pause): the open
    // port's descriptor (-1 when closed), a loss that only the event loop
    // reports, the received bytes read and delivered in place (false: leave
    // the descriptor to the event loop, at its end or in error), and the
    // pacer's timer, which fires in place too.
    int descriptor() const { return port_.isOpen() ? static_cast<int>(port_.handle()) : -1; }
    bool lossPending() const { return lossPending_; }
    bool receiveInPlace();
    MicroTimer& pacerTimer() { return drainTimer_; }
    const MicroTimer& pacerTimer() const { return drainTimer_; }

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
    using SteadyTime = std::chrono::steady_clock::time_point;
    bool write(char c, std::chrono::nanoseconds holdAfterSent);
    void raise(int event);
    void checkDrained();
    // Raises send-completes until none is due yet; start is when the thread
    // was last handed to us, for the bound on inline waits.
    void pace(SteadyTime start);
    // Runs a handler; true when it wrote a character whose wait was left to
    // the caller.
    bool runDeferringWait(const std::function<void()>& handler);
    // Waits for the deadline on the spot when that is short and allowed,
    // otherwise arms the timer; false when the timer will call back.
    bool waitUntil(SteadyTime deadline, SteadyTime start);
    void deliverReceived();
    // Hands what received_ holds to the core, a byte per event.
    void deliver();
    void onError(QSerialPort::SerialPortError error);
    // Queues portLost() for the event loop, once per loss.
    void noticeLoss();
    int osOutputQueue() const;

    DeviceLookup lookup_;
    QueueProbe queueProbe_;
    QSerialPort port_;
    QString openedDevice_;
    QString configuredDevice_;
    MicroTimer drainTimer_;
    std::chrono::microseconds characterTime_{521};
    // The earliest the character written last can have left the line.
    SteadyTime leftAt_{};
    // When the next look at the queue is due.
    SteadyTime checkAt_{};
    std::chrono::nanoseconds holdAfterSent_{0};
    bool sendPending_ = false;   // a character written, its send-complete not yet raised
    bool queueSeen_ = false;     // the OS queue held bytes at a check since the write
    bool deferWait_ = false;     // inside a handler whose write is waited for by the caller
    bool waitDeferred_ = false;
    std::function<bool()> inlineWaits_;
    std::function<void(int)> handler_;
    std::function<void()> opened_;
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
