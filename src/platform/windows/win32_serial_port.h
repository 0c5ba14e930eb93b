#pragma once
// A COM port through the Win32 calls behind the core's SerialPort, on the
// line engine's thread: the same events, the same transmitter record and the
// same deadlines as the Linux port.
//  - Writing: one overlapped WriteFile per character. The send-complete is
//    the transmitter's decision (link/transmitter) at the looks it asks for,
//    deadlines of the engine's one wait (EngineWait::PortSlot), never before
//    one character time after the write; ClearCommError's output queue is
//    what the port still holds.
//  - Receiving: an overlapped ReadFile with the timeouts that make it return
//    at once with what has arrived; when nothing has, an overlapped
//    WaitCommEvent(EV_RXCHAR) waits for the first character. One event
//    handle serves both, watched by a QWinEventNotifier. (Under wine the
//    read itself waits for the first character, and WaitCommEvent ends at
//    once; the same steps serve both.)
// portLost() says the device went away; it is delivered from the event loop,
// never from inside a write or a read.
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "link/transmitter.h"
#include "platform/engine_wait.h"
#include "protocol/serial_port.h"

class QWinEventNotifier;

namespace corvanta {

class PortClaim;

class Win32SerialPort : public QObject, public SerialPort {
    Q_OBJECT
public:
    using DeviceLookup = std::function<QString(int portNumber)>;

    explicit Win32SerialPort(QObject* parent = nullptr);
    Win32SerialPort(DeviceLookup lookup, QObject* parent = nullptr);
    ~Win32SerialPort() override;

    bool open(int portNumber, const std::string& settings, std::string& error) override;
    void close() override;
    bool isOpen() const override { return handle_ != nullptr; }
    bool setRequestToSend(bool on) override;
    bool writeChar(char c) override;
    bool writeLastChar(char c, int settleCount) override;
    bool readChar(char& c) override;
    bool inputWaiting() const override;
    std::string deviceName() const override { return configuredDevice_.toStdString(); }

    void setEventHandler(std::function<void(int event)> handler) { handler_ = std::move(handler); }
    void setOpened(std::function<void()> opened) { opened_ = std::move(opened); }
    void attach(EngineWait& wait, Transmitter& transmitter);

    // No descriptor to hold a pause on: pauses go through the event loop.
    int descriptor() const { return -1; }
    bool lossPending() const { return lossPending_; }
    bool receiveInPlace() { return false; }
    std::chrono::microseconds characterTime() const { return characterTime_; }
    bool sending() const { return characterCheckDue(*tx_).has_value(); }
    QString openedDevice() const { return openedDevice_; }

signals:
    void commEvent(int event);
    void portLost();

private:
    enum class Receiving { Idle, Reading, WaitingForCharacter };

    bool write(char c, std::chrono::nanoseconds holdAfterSent);
    void raise(int event);
    void checkDrained();
    PortOutput output();
    // Reads what has arrived and delivers it until a read or a wait is left
    // pending; then the notifier calls received().
    void startReceiving();
    void received();
    void deliver();
    void noticeLoss();

    DeviceLookup lookup_;
    void* handle_ = nullptr;
    std::unique_ptr<PortClaim> claim_;  // held while the port is open
    void* readEvent_ = nullptr;
    void* writeEvent_ = nullptr;
    // OVERLAPPED records, kept opaque here so that windows.h stays out of the header.
    struct Overlapped;
    Overlapped* io_ = nullptr;
    QWinEventNotifier* readNotifier_ = nullptr;
    Receiving receiving_ = Receiving::Idle;
    bool writePending_ = false;
    unsigned long commMask_ = 0;
    char readBuffer_[4096];

    QString openedDevice_;
    QString configuredDevice_;
    EngineWait ownWait_;
    Transmitter ownTransmitter_;
    EngineWait* wait_ = &ownWait_;
    Transmitter* tx_ = &ownTransmitter_;
    std::chrono::microseconds characterTime_{521};
    std::function<void(int)> handler_;
    std::function<void()> opened_;
    std::deque<char> received_;
    bool delivering_ = false;
    bool rtsUnsupported_ = false;
    bool lossPending_ = false;
    unsigned generation_ = 0;
};

}  // namespace corvanta
