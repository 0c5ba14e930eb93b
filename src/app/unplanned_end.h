#pragma once
// The station's STATION-STOP when it ends by none of its own paths: Qt's
// fatal error (qFatal), a library that calls exit() (Qt's X11 and Wayland
// connections do when the display server goes away), an exception nobody
// caught. The journal then says what Qt said last. A crash (SIGSEGV
// and the like) is left to the system: nothing is safe to do there.
namespace corvanta {

class LineEngine;

// From now on such an end writes the engine's STATION-STOP first, waiting a
// few seconds at most; null forgets the engine (before it goes).
void journalUnplannedEnds(LineEngine* engine);

}  // namespace corvanta
