#pragma once
// Running a program for the command channel: directly (posix_spawn, no
// shell, so no text is ever read as shell syntax), with the input on its
// standard input, its standard output and error kept up to a bound, and a
// time-out after which it and every process it started are killed. Always
// reaped: no zombie is left, whatever the program does.
#include <chrono>
#include <string>
#include <vector>

namespace corvanta::notify {

// The output kept of one run, for the journal; the rest is read and dropped
// so a talkative program never blocks on a full pipe.
inline constexpr std::size_t kOutputBound = 2048;

struct ChildRun {
    enum class End { Exited, Signalled, TimedOut, NotStarted };
    End end = End::NotStarted;
    int code = 0;  // Exited: the exit status; Signalled: the signal; NotStarted: the errno
    std::string output;  // standard output and error together, at most kOutputBound bytes
};

// arguments[0] is the program's absolute path (no search of PATH).
ChildRun runChild(const std::vector<std::string>& arguments, const std::string& input, std::chrono::seconds timeout);

}  // namespace corvanta::notify
