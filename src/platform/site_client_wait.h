#pragma once
// The one wait of the site client's thread, the only part of its loop that
// differs between systems: until the MQTT socket can be read (or has failed)
// or written, until stop() or wake() is called from another thread, or until
// a timeout. On Linux one poll() over the socket and two eventfds; on
// Windows one select() over the socket and two UDP sockets on the loopback,
// each sending to itself. select() rather than WSAEventSelect: it is level
// triggered as poll() is, where Winsock's network events come once and some
// (a socket that can be written to) only after a send found no room.
#include <chrono>
#include <cstdint>
#include <string>

namespace corvanta {

class SiteClientWait {
public:
    SiteClientWait() = default;
    ~SiteClientWait();
    SiteClientWait(const SiteClientWait&) = delete;
    SiteClientWait& operator=(const SiteClientWait&) = delete;

    // False with error when the system gives none of what the wait needs.
    bool open(std::string& error);
    void close();

    // From any thread. Each stays signalled until the wait reports it; a wake
    // until takeWake() as well, so that one not listened to is kept.
    void wake();
    void stop();
    void takeWake();

    struct Ready {
        bool failed = false;  // the wait itself failed (a signal): nothing is known
        bool any = false;     // something below, rather than the timeout
        bool stop = false;
        bool wake = false;
        bool read = false;  // readable, closed by the far end or failed: read to find which
        bool write = false;
    };
    // socket: libmosquitto's, or negative for none. A wake is listened to only
    // with listenWake.
    Ready wait(int socket, bool wantWrite, bool listenWake, std::chrono::milliseconds timeout);

private:
    // Linux: eventfds; Windows: the loopback sockets (a SOCKET fits).
    std::intptr_t wake_ = -1;
    std::intptr_t stop_ = -1;
};

// The system's words for an error number libmosquitto leaves in errno (on
// Windows a Winsock code).
std::string socketErrorText(int code);

// Whether a process of that id runs on this machine now: a station's
// status naming this host and a process that is gone is an earlier run's.
bool processRunning(long long pid);

}  // namespace corvanta
