#pragma once
// The demo's autopilot: plays the operator for ./run on a machine without a
// display, for the screenshots, the benchmarks and the end-to-end tests. It is
// built into corvanta-demo only, and switched on there by environment
// variables that those scripts set; the installed corvanta has none of it.
//
//   CORVANTA_DEMO_AUTOPILOT=1      confirm the settings dialog and open the status window
//   CORVANTA_DEMO_RANGE=64         choose "Address 00 - 63" before confirming
//   CORVANTA_DEMO_UNITS=01,02|all  open these units' windows
//   CORVANTA_DEMO_KEYS=05:PDUR     a second in, open the Remote Keyboard on unit 05
//                                  and press its keys 4 s apart: P Programming, U Up,
//                                  D Down, S Enter, R Reset, B Erase character,
//                                  X Save String input; questions answered Yes; then
//                                  close it unless a Reset ended the session
//   CORVANTA_DEMO_SHOTS=DIR        save PNG pictures of the windows into DIR
//   CORVANTA_DEMO_SECONDS=N        monitor for N seconds, then take the pictures
//                                  and end through File > Exit (default 8)
//   CORVANTA_DEMO_END=window       end by closing the main window (the question
//                                  answered Yes) instead of File > Exit
//   CORVANTA_DEMO_EXIT_PROBE=1     print "exit" right before File > Exit
//   CORVANTA_DEMO_STARTUP_PROBE=1  print "settings-dialog-shown" once the first
//                                  window is on screen, and end
namespace corvanta {

class Mdimain;

// Starts the autopilot when its variables are set; returns whether it did.
bool startAutopilot(Mdimain& main);

}  // namespace corvanta
