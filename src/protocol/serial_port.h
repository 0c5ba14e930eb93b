#pragma once
// What the station needs of its serial port. The platform raises the port's
// events into onCommEvent(); every operation here fails quietly except open().
#include <string>

namespace corvanta {

enum CommEvent : int {
    CommSendComplete = 1,  // the character written last has physically left the port
    CommReceive = 2,       // one character waits to be read; raised once per character
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Opens port number 1..16 with a settings text such as "19200,n,8,1".
    // On failure returns false and sets error to a description an operator can act on.
    virtual bool open(int portNumber, const std::string& settings, std::string& error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool setRequestToSend(bool on) = 0;
    // Queues one character; false on a closed port.
    virtual bool writeChar(char c) = 0;
    // Queues a frame's last character. Its send-complete comes only once it
    // has left the port and the line has then been held for settleCount
    // units of the settle wait (0.2 us each): the turnaround margin after a
    // frame, taken in the same wait as the character itself.
    virtual bool writeLastChar(char c, int settleCount) = 0;
    // The next waiting character, removed from the buffer; false when none waits.
    virtual bool readChar(char& c) = 0;
    // Received bytes wait that no receive event has handed over yet, here or
    // in the system's input queue: the line was not quiet, whatever the time
    // since the last byte handled says.
    virtual bool inputWaiting() const = 0;
    // The device the last successful open() reached, as the operator named it
    // (e.g. "/dev/ttyUSB0"), for messages; empty where ports have no such name.
    virtual std::string deviceName() const { return {}; }
};

}  // namespace corvanta
