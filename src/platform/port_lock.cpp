/*
 * Takes a non-blocking exclusive flock on Linux; elsewhere it always reports success without
 * locking.
 */
#include "platform/port_lock.h"

#ifdef __linux__
#include <sys/file.h>
#endif

namespace corvanta {

bool lockPort(int descriptor) {
#ifdef __linux__
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
#else
    (void)descriptor;
    return true;
#endif
}

}  // namespace corvanta
