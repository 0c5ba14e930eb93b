#include "platform/site_client_wait.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/windows/windows_error.h"

namespace corvanta {

namespace {

// Winsock is set up once for the process and stays so; libmosquitto's own
// set-up is counted apart from this one.
bool startWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// A UDP socket on the loopback that sends to itself: what one thread sends
// makes it readable for the other's select(). Connected to itself, it takes
// no datagram from anyone else.
SOCKET selfSocket() {
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

void signal(std::intptr_t s) {
    const char one = 1;
    // A datagram already waiting wakes the reader as well: nothing to do if this one finds no room.
    ::send(static_cast<SOCKET>(s), &one, 1, 0);
}

void drain(std::intptr_t s) {
    char bytes[64];
    while (::recv(static_cast<SOCKET>(s), bytes, sizeof bytes, 0) > 0) {
    }
}

}  // namespace

SiteClientWait::~SiteClientWait() { close(); }

bool SiteClientWait::open(std::string& error) {
    if (!startWinsock()) {
        error = windowsErrorText(static_cast<unsigned long>(WSAGetLastError()));
        return false;
    }
    wake_ = static_cast<std::intptr_t>(selfSocket());
    stop_ = static_cast<std::intptr_t>(selfSocket());
    if (wake_ != static_cast<std::intptr_t>(INVALID_SOCKET) && stop_ != static_cast<std::intptr_t>(INVALID_SOCKET))
        return true;
    error = windowsErrorText(static_cast<unsigned long>(WSAGetLastError()));
    close();
    return false;
}

void SiteClientWait::close() {
    for (std::intptr_t* s : {&wake_, &stop_}) {
        if (*s != static_cast<std::intptr_t>(INVALID_SOCKET)) ::closesocket(static_cast<SOCKET>(*s));
        *s = static_cast<std::intptr_t>(INVALID_SOCKET);
    }
}

void SiteClientWait::wake() { signal(wake_); }
void SiteClientWait::stop() { signal(stop_); }
void SiteClientWait::takeWake() { drain(wake_); }

SiteClientWait::Ready SiteClientWait::wait(int socket, bool wantWrite, bool listenWake,
                                           std::chrono::milliseconds timeout) {
    const auto wakeSocket = static_cast<SOCKET>(wake_);
    const auto stopSocket = static_cast<SOCKET>(stop_);
    const auto mqtt = static_cast<SOCKET>(socket);
    fd_set reads, writes, failures;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_ZERO(&failures);
    FD_SET(stopSocket, &reads);
    if (listenWake) FD_SET(wakeSocket, &reads);
    if (socket >= 0) {
        FD_SET(mqtt, &reads);
        // A connect that failed shows among the exceptions, not as writable.
        FD_SET(mqtt, &failures);
        if (wantWrite) FD_SET(mqtt, &writes);
    }
    const auto ms = std::max<long long>(timeout.count(), 0);
    timeval limit{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
    // The first argument is ignored by Winsock.
    const int ready = ::select(0, &reads, &writes, &failures, &limit);
    Ready result;
    if (ready == SOCKET_ERROR) {
        result.failed = true;
        return result;
    }
    result.any = ready > 0;
    result.wake = listenWake && FD_ISSET(wakeSocket, &reads);
    result.stop = FD_ISSET(stopSocket, &reads);
    if (result.stop) drain(stop_);
    if (socket >= 0) {
        result.read = FD_ISSET(mqtt, &reads) || FD_ISSET(mqtt, &failures);
        result.write = FD_ISSET(mqtt, &writes);
    }
    return result;
}

std::string socketErrorText(int code) {
    // Winsock's codes start at 10000; below them are the C library's.
    if (code >= WSABASEERR) return windowsErrorText(static_cast<unsigned long>(code));
    return std::strerror(code);
}

bool processRunning(long long pid) {
    if (pid <= 0 || pid > 0xffffffffLL) return false;
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    // Refused access: it is there, someone else's.
    if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

}  // namespace corvanta
