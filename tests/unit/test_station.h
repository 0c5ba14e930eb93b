#pragma once
// A Station wired to the fakes, with its log folder in a fresh temporary
// folder that is removed again at the end of the test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "fakes.h"
#include "station/dispatch.h"
#include "monitor/unit_log.h"
#include "protocol/frames.h"
#include "protocol/session.h"

namespace corvanta::testing {

class TempFolder {
public:
    TempFolder() {
        // A name nobody holds, made by create_directory's refusal of one that exists.
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / ("corvanta-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = std::move(candidate);
                return;
            }
        }
        throw std::runtime_error("no temporary folder");
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A poll reply as a unit sends it: SOH, address, STX, text, trailer, ETX.
inline std::string replyFrame(std::string_view address, std::string_view text) {
    std::string frame;
    frame += SOH;
    frame += address;
    frame += STX;
    frame += text;
    frame += 'x';
    frame += ETX;
    return frame;
}

struct TestStation {
    TempFolder temp;
    LineLog lineLog;
    FakePort port{lineLog};
    FakeTimer pollTimer;
    FakeTimer watchdog;
    RecordingSettleWait settleWait{lineLog};
    FakeClock clock;
    RecordingShell shell;
    RecordingBeeper beeper;
    Station station{port,  pollTimer, watchdog, settleWait, clock,
                    shell, beeper,    temp.path() / "Logfiles"};
    SessionState& state = station.state;

    // As after start-up, with the port open: ready to poll and to receive.
    void startPolling() {
        initialiseSession(station);
        createLogFolders(station);
        port.setOpen(true);
    }
    // The unit's live window is open and receives its lines.
    void openUnitWindow(int unit, UnitWindow& window) {
        state.unitWindow[unit] = &window;
        state.unitWindowOpen[unit] = 1;
    }

    // Bytes arriving on the line, one receive event each, as the port raises them.
    void receive(std::string_view bytes) {
        for (char c : bytes) {
            port.feed(std::string_view(&c, 1));
            onCommEvent(station, CommReceive);
        }
    }
    std::filesystem::path logFile(const std::string& date, const std::string& address) const {
        return station.logFolder / date / ("Address" + address + ".txt");
    }
};

}  // namespace corvanta::testing
