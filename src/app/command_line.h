#pragma once
// The station's command line. The station takes no arguments: everything it
// needs is chosen in its settings dialog. It answers --help and --version
// before any window system is touched, so that both work from a terminal or a
// package check without a display.
#include <cstdio>
#include <optional>

namespace corvanta {

// The exit status when the command line has been answered (0) or refused (2);
// nothing when the station should start.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out = stdout,
                                     std::FILE* err = stderr);

}  // namespace corvanta
