// Benchmark of the capture: a program that writes 10^3 and 10^4 trace lines,
// run under gdb, every line tied to its statements. time_per_line is the
// figure; the goal is 1 ms at most. gdb's start is in it, and is most of
// the time for the small trace.

#include "capture.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

namespace {

void capture(benchmark::State& state)
{
    const std::optional<std::string> gdb = explore::findGdb();
    if (!gdb) {
        state.SkipWithError("gdb not found");
        return;
    }
    explore::Request request;
    request.gdb = *gdb;
    request.program = MANY_LINES;
    request.arguments = {std::to_string(state.range(0))};
    for (auto _ : state) {
        const explore::Capture captured = explore::capture(request);
        if (captured.lineChains.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the capture did not hold every line");
            return;
        }
        benchmark::DoNotOptimize(captured.lineChains.data());
    }
    state.counters["time_per_line"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(capture)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
