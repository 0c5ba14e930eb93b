#pragma once
// Whether the station's windows have a display to go to. Without one, Qt
// aborts with a core dump and advice to reinstall the program, which sends a
// site's administrator the wrong way; the station says instead, in one line,
// that there is no display, and ends with exit status 2.
#include <cstdio>
#include <optional>
#include <string>

namespace corvanta {

// Why there is no display, from the environment alone (QT_QPA_PLATFORM,
// DISPLAY, WAYLAND_DISPLAY); nothing when there may be one. A platform
// without a display of its own (offscreen, vnc, eglfs, ...) is never refused.
std::optional<std::string> missingDisplay();

// The one line, "corvanta: no display: <reason>", on err; returns 2.
int sayNoDisplay(const std::string& reason, std::FILE* err = stderr);

// Held while the QApplication is built: a display named but not answering
// (DISPLAY=:9 with no server) ends the program there with the one line and
// status 2. Qt's messages while it builds are held back, and passed on once
// the display has opened.
class DisplayOpening {
public:
    DisplayOpening();
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;
    // The display is open: the held messages go out.
    void opened();

private:
    bool open_ = false;
};

}  // namespace corvanta
