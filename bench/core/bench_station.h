#pragma once
// A Station on the test fakes with real log files in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fakes.h"
#include "link/dispatch.h"
#include "monitor/unit_log.h"
#include "protocol/frames.h"
#include "protocol/session.h"

namespace corvanta::bench {

using namespace corvanta::testing;

struct BenchStation {
    std::filesystem::path folder = makeFolder();
    LineLog lineLog;
    FakePort port{lineLog};
    FakeTimer pollTimer, watchdog;
    RecordingSettleWait settleWait{lineLog};
    FakeClock clock;
    RecordingShell shell;
    RecordingBeeper beeper;
    Station station{port, pollTimer, watchdog, settleWait, clock, shell, beeper, folder / "Logfiles"};

    BenchStation() {
        initialiseSession(station);
        createLogFolders(station);
        port.setOpen(true);
    }
    ~BenchStation() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static std::filesystem::path makeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }
};

}  // namespace corvanta::bench
