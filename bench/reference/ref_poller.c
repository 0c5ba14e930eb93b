/*
 * The reference the station's polling cost is measured against: the same
 * work on the line done by the plainest program that can do it. Plain POSIX,
 * one thread, no event loop: each character written on its own and waited for
 * to an absolute deadline, the same pauses as the station, the replies read
 * and dropped while the 45 ms pause runs.
 *
 *   corvanta-ref-poller DEVICE UNITS
 *
 * Polls units 00..UNITS-1 at 19200,n,8,1 until SIGINT or SIGTERM, then prints
 * the number of polls sent on standard output.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum {
    kCharacterNs = 520834, /* 10 bits at 19200 bit/s */
    kSettleBeforeNs = 100000,
    kSettleAfterNs = 600000,
    kPauseNs = 45000000,
};

static volatile sig_atomic_t stopping;

static void onSignal(int sig) {
    (void)sig;
    stopping = 1;
}

static struct timespec now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

static struct timespec plus(struct timespec t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

static long nsUntil(struct timespec deadline) {
    const struct timespec t = now();
    return (deadline.tv_sec - t.tv_sec) * 1000000000L + (deadline.tv_nsec - t.tv_nsec);
}

static void sleepUntil(struct timespec deadline) {
    while (!stopping && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) == EINTR) {
    }
}

static void setRts(int fd, int on, int* supported) {
    if (!*supported) return;
    const int bit = TIOCM_RTS;
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && errno == ENOTTY) *supported = 0;
}

/* Reads and drops whatever the units send until the deadline. */
static void readUntil(int fd, struct timespec deadline) {
    char buffer[4096];
    for (;;) {
        const long left = nsUntil(deadline);
        if (left <= 0 || stopping) return;
        struct pollfd p = {fd, POLLIN, 0};
        const struct timespec wait = {left / 1000000000L, left % 1000000000L};
        if (ppoll(&p, 1, &wait, NULL) > 0 && (p.revents & POLLIN)) {
            if (read(fd, buffer, sizeof buffer) < 0 && errno != EAGAIN && errno != EINTR) return;
        }
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s DEVICE UNITS\n", argv[0]);
        return 2;
    }
    const int units = atoi(argv[2]);
    if (units < 1 || units > 64) {
        fprintf(stderr, "UNITS must be 1..64\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    struct termios tio;
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetspeed(&tio, B19200);
        tio.c_cflag |= CLOCAL | CREAD;
        tcsetattr(fd, TCSANOW, &tio);
    }
    tcflush(fd, TCIOFLUSH);

    struct sigaction action = {0};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGTERM, &action, NULL);

    int rtsSupported = 1;
    long polls = 0;
    for (int unit = 0; !stopping; unit = (unit + 1) % units) {
        const char frame[6] = {0x01, (char)('0' + unit / 10), (char)('0' + unit % 10), 0x02, 0x05, 0x03};
        setRts(fd, 0, &rtsSupported);
        sleepUntil(plus(now(), kSettleBeforeNs));
        for (int i = 0; i < 6 && !stopping; ++i) {
            while (write(fd, &frame[i], 1) < 0 && errno == EINTR) {
            }
            /* A character has left no sooner than one character time after
             * the write and not before the OS queue is empty; after the last
             * one the turnaround margin follows. */
            const long margin = i == 5 ? kSettleAfterNs : 0;
            struct timespec due = plus(now(), kCharacterNs + margin);
            for (;;) {
                sleepUntil(due);
                int queued = 0;
                if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0 || stopping) break;
                due = plus(now(), (long)kCharacterNs * (queued + 1) + margin);
            }
        }
        setRts(fd, 1, &rtsSupported);
        ++polls;
        readUntil(fd, plus(now(), kPauseNs));
    }
    printf("%ld\n", polls);
    return 0;
}
