/*
 * A locked FIFO of commands: post appends and wakes the engine only when the queue was empty, and
 * runPending pops and runs them in order.
 */
#include "station/command_queue.h"

namespace corvanta {

void CommandQueue::setWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void CommandQueue::post(Command command) {
    std::lock_guard lock(mutex_);
    const bool wake = waiting_.empty();
    waiting_.push_back(std::move(command));
    if (wake && wake_) wake_();
}

std::size_t CommandQueue::runPending() {
    std::size_t ran = 0;
    for (;;) {
        Command next;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) return ran;
            next = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // The command runs outside the lock, so it can post more, which this loop also runs.
        next();
        ++ran;
    }
}

}  // namespace corvanta
