#pragma once
// A Station on the test fakes, ready to poll, for the benchmarks.
#include <benchmark/benchmark.h>

#include "test_station.h"
#include "station/dispatch.h"
#include "monitor/unit_log.h"
#include "protocol/frames.h"
#include "protocol/session.h"

namespace corvanta::bench {

using namespace corvanta::testing;

// Log files go to real files in the station's temporary folder.
struct BenchStation : TestStation {
    BenchStation() { startPolling(); }
};

}  // namespace corvanta::bench
