#pragma once
// The operator's actions on their way to the line engine: any thread posts,
// the engine's thread runs them in the order they were posted, each to
// completion between two of its own events. So a key pressed while the
// previous key frame is still going out reaches the pacer before that
// frame's next character, and cuts it. The queue holds what the operator did
// and the engine has not yet reached: a handful at the operator's pace, as
// the engine runs them between two characters at the most.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace corvanta {

class CommandQueue {
public:
    using Command = std::function<void()>;

    // Called, on the posting thread and under the queue's lock, when a
    // command starts waiting in an empty queue; it must only wake the
    // engine's thread. Empty once the engine has ended: commands then wait
    // for nobody.
    void setWake(std::function<void()> wake);
    void post(Command command);
    // On the engine's thread: runs the commands waiting now, in order, and
    // those they post in turn; returns how many ran.
    std::size_t runPending();

private:
    std::mutex mutex_;
    std::deque<Command> waiting_;
    std::function<void()> wake_;
};

}  // namespace corvanta
