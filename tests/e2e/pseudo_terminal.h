/*
 * Opens a pseudo-terminal pair in raw mode, keeps only the master descriptor, set non-blocking,
 * and gives the slave's path to the code under test. Bytes written through the master arrive as
 * input on the slave; readAvailable drains what the slave sent; closeMaster, run again harmlessly
 * by the destructor, makes the device vanish.
 */
#pragma once
// A pseudo-terminal for the port layer's tests: the test holds the master,
// the port under test opens the slave by name.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace corvanta::e2e {

class PseudoTerminal {
public:
    PseudoTerminal() {
        int slave = -1;
        // On failure master_ stays -1, so ok() reports false.
        if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
        name_ = ::ttyname(slave);
        termios attributes{};
        ::tcgetattr(slave, &attributes);
        ::cfmakeraw(&attributes);
        ::tcsetattr(slave, TCSANOW, &attributes);
        ::close(slave);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() { closeMaster(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    // Copying is deleted so no two objects close the same descriptor.
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slaveName() const { return name_; }
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    bool write(const std::string& bytes) {
        // True only if every byte went in one call; a partial write on the non-blocking master
        // counts as failure.
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // What the port sent so far.
    std::string readAvailable() {
        std::string bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            // Stops at end of data or when the non-blocking read finds nothing more.
            if (got <= 0) return bytes;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int master_ = -1;
    std::string name_;
};

}  // namespace corvanta::e2e
