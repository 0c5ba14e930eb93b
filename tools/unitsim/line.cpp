/*
 * Opens and manages the simulator's end of the serial line: either a pseudo-terminal pair whose
 * slave path is published through a symlink, or a real serial device put into raw mode at a chosen
 * speed. openPseudoTerminal stores the link path and hands over to replug, which closes any
 * earlier descriptors, creates a new pair and swaps the link over to it. unplug removes the link
 * and closes both ends, and replug can then run again with the stored path. writeAll is the one
 * path for sending, and it waits whenever the non-blocking master is full.
 */
#include "line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvanta::unitsim {

namespace {

// Maps a numeric rate to its termios constant; B0 marks an unsupported rate, so a request for 300
// makes openDevice fail with "unsupported baud rate 300".
speed_t speedOf(int baudRate) {
    switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

// Clearing CSTOPB, PARENB and CRTSCTS gives one stop bit, no parity and no hardware flow control;
// CLOCAL ignores modem control lines and CREAD enables the receiver.
bool makeRaw(int fd, speed_t speed) {
    termios attributes{};
    if (::tcgetattr(fd, &attributes) != 0) return false;
    ::cfmakeraw(&attributes);
    attributes.c_cflag |= CLOCAL | CREAD;
    attributes.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    // VMIN 1 with VTIME 0: a blocking read returns as soon as one byte has arrived.
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    ::cfsetispeed(&attributes, speed);
    ::cfsetospeed(&attributes, speed);
    return ::tcsetattr(fd, TCSANOW, &attributes) == 0;
}

// Must run right after the failing call, before anything else can change errno.
std::string systemError(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

Line::~Line() {
    closeFds();
    removeLink();
}

void Line::closeFds() {
    if (fd_ >= 0) ::close(fd_);
    if (slaveFd_ >= 0) ::close(slaveFd_);
    fd_ = slaveFd_ = -1;
}

void Line::removeLink() {
    if (linkPath_.empty() || deviceName_.empty()) return;
    // Remove the link only while it is still ours.
    char target[256];
    const ssize_t length = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string_view(target, static_cast<std::size_t>(length)) == deviceName_) {
        ::unlink(linkPath_.c_str());
    }
}

bool Line::openPseudoTerminal(const std::string& linkPath, std::string& error) {
    linkPath_ = linkPath;
    return replug(error);
}

bool Line::replug(std::string& error) {
    closeFds();
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = systemError("cannot create a pseudo-terminal");
        return false;
    }
    fd_ = master;
    slaveFd_ = slave;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd_, F_SETFD, FD_CLOEXEC);
    makeRaw(slaveFd_, B19200);
    deviceName_ = ::ttyname(slave);
    // Publish atomically: a station that opens the link meanwhile sees the
    // old target or the new one, never no link at all.
    const std::string temporary = linkPath_ + ".new";
    ::unlink(temporary.c_str());
    // The unlink above is needed because symlink fails when the temporary name already exists;
    // rename then replaces linkPath_ in one step.
    if (::symlink(deviceName_.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), linkPath_.c_str()) != 0) {
        error = systemError("cannot create the link " + linkPath_);
        closeFds();
        return false;
    }
    return true;
}

void Line::unplug() {
    removeLink();
    closeFds();
}

bool Line::openDevice(const std::string& path, int baudRate, std::string& error) {
    const speed_t speed = speedOf(baudRate);
    if (speed == B0) {
        error = "unsupported baud rate " + std::to_string(baudRate);
        return false;
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error = systemError("cannot open " + path);
        return false;
    }
    if (!makeRaw(fd_, speed)) {
        error = systemError("cannot set up " + path);
        closeFds();
        return false;
    }
    deviceName_ = path;
    return true;
}

bool Line::writeAll(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        // Only EAGAIN or a zero count leads to waiting; any other error ends the write with false.
        if (written < 0 && errno != EAGAIN) return false;
        pollfd out{fd_, POLLOUT, 0};
        // Waits up to 1000 ms for room; a timeout or a poll error returns false with bytes still
        // unsent.
        if (::poll(&out, 1, 1000) <= 0) return false;
    }
    return bytes.empty();
}

}  // namespace corvanta::unitsim
