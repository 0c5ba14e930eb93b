#pragma once
// The simulator's end of the serial line: the master side of a pseudo-terminal
// whose slave is published under a symlink, or a real serial device.
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::unitsim {

class Line {
public:
    Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line();

    // A new pseudo-terminal, with linkPath pointing at its slave.
    bool openPseudoTerminal(const std::string& linkPath, std::string& error);
    // A real device, raw, 8 data bits, no parity, 1 stop bit.
    bool openDevice(const std::string& path, int baudRate, std::string& error);

    // Unplugs the line as a USB adapter would vanish: the pseudo-terminal is
    // closed (the station's end sees an I/O error) and the link removed.
    void unplug();
    // Plugs in a new pseudo-terminal under the same link.
    bool replug(std::string& error);

    bool isOpen() const { return fd_ >= 0; }
    bool isPseudoTerminal() const { return !linkPath_.empty(); }
    int fd() const { return fd_; }
    const std::string& deviceName() const { return deviceName_; }

    // Writes everything, waiting (at most a second) while the line is full.
    bool writeAll(std::string_view bytes);

private:
    void closeFds();
    void removeLink();

    int fd_ = -1;
    // The simulator keeps the slave open as well: without any opener the
    // master reports a hang-up on every poll(), and the simulator would spin
    // while the station has the port closed.
    int slaveFd_ = -1;
    std::string linkPath_;
    std::string deviceName_;
};

}  // namespace corvanta::unitsim
