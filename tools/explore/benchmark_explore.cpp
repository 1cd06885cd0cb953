// Benchmark of the capture: a program that writes 10^3 and 10^4 trace lines,
// each ended by std::endl, run under gdb, every line tied to its statements.
// time_per_line is the whole run's time over its lines, gdb's start
// included, which is most of it for the small trace; beyond_start takes away
// the time of a run that writes no line, and is the cost of a line itself.
// The goal is 0.3 ms a line at most.
//
// calls runs --events' capture on a program of 2*10^4 calls of a class's
// special members (copies and destructions), and nothing printed:
// beyond_start_ms_per_call is what a call costs beyond a run of no call,
// against a goal of 0.5 ms.

#include "calls.h"
#include "capture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

double secondsOfOneRun(const explore::Request& request)
{
    const auto start = std::chrono::steady_clock::now();
    const explore::Capture captured = explore::capture(request);
    benchmark::DoNotOptimize(captured.lineChains.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

explore::Request requestFor(long lines)
{
    explore::Request request;
    request.gdb = explore::findGdb().value_or("gdb");
    request.program = MANY_LINES;
    request.arguments = {std::to_string(lines)};
    return request;
}

// The time of a run that writes nothing: gdb's start, the program's, and the end.
double startSeconds()
{
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            best = std::min(best, secondsOfOneRun(requestFor(0)));
        }
        return best;
    }();
    return seconds;
}

void capture(benchmark::State& state)
{
    if (!explore::findGdb()) {
        state.SkipWithError("gdb not found");
        return;
    }
    const explore::Request request = requestFor(state.range(0));
    const double start = startSeconds();
    double total = 0.0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        const explore::Capture captured = explore::capture(request);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::size_t tied = 0;
        for (const std::uint32_t chain : captured.lineChains) {
            tied += chain != explore::noChain ? 1U : 0U;
        }
        if (captured.lineChains.size() != static_cast<std::size_t>(state.range(0)) ||
            tied != captured.lineChains.size()) {
            state.SkipWithError("the capture did not tie every line");
            return;
        }
    }
    const auto lines = static_cast<double>(state.range(0));
    const auto runs = static_cast<double>(state.iterations());
    state.counters["time_per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["start_ms"] = start * 1e3;
    state.counters["beyond_start_ms_per_line"] = (total / runs - start) * 1e3 / lines;
}

explore::Request callsRequestFor(long calls)
{
    explore::Request request;
    request.gdb = explore::findGdb().value_or("gdb");
    request.program = MANY_CALLS;
    request.arguments = {std::to_string(calls)};
    request.calls = true;
    request.outputToErrors = true;
    return request;
}

void calls(benchmark::State& state)
{
    if (!explore::findGdb()) {
        state.SkipWithError("gdb not found");
        return;
    }
    const explore::Request request = callsRequestFor(state.range(0));
    double start = 1e9;
    for (int i = 0; i < 3; ++i) {
        start = std::min(start, secondsOfOneRun(callsRequestFor(0)));
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        const explore::Capture captured = explore::capture(request);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // Each copy and its destruction, and the original's birth and death.
        if (explore::readCalls(captured.calls).calls.size() != static_cast<std::size_t>(state.range(0)) + 2) {
            state.SkipWithError("the capture did not see every call");
            return;
        }
    }
    const auto count = static_cast<double>(state.range(0));
    const auto runs = static_cast<double>(state.iterations());
    state.counters["start_ms"] = start * 1e3;
    state.counters["beyond_start_ms_per_call"] = (total / runs - start) * 1e3 / count;
}

BENCHMARK(capture)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(calls)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
