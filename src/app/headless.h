#pragma once
// The station without windows: the line engine alone, its choices from the
// settings, its messages on standard error and in the journal.
namespace corvanta {

// Runs until SIGTERM or SIGINT; the exit status. A QCoreApplication must exist.
int runHeadless();

}  // namespace corvanta
