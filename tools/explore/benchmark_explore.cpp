// Benchmark of the capture: a program that writes 10^3 and 10^4 trace lines,
// each ended by std::endl, run under gdb, every line tied to its statements.
// time_per_line is the whole run's time over its lines, gdb's start
// included, which is most of it for the small trace; beyond_start takes away
// the time of a run that writes no line, and is the cost of a line itself.
// The goal is 0.3 ms a line at most. Three shapes side by side: plain lines
// (capture), the same from the bottom of a recursion 4000 calls deep
// (captureDeep), and a memory map that changes at every line
// (captureMapping); times_plain is a line's cost beyond the start over a
// plain line's at the same size, against a goal of 2 at most.
//
// recordsBinary and recordsJson read 10^5 records of the marks file's kind,
// as the binary records the marks library writes and as JSON lines: the
// marks file stays binary, written inside the program at every output call.
//
// calls runs --events' capture on a program of 2*10^4 calls of a class's
// special members (copies and destructions), and nothing printed:
// beyond_start_ms_per_call is what a call costs beyond a run of no call,
// against a goal of 0.5 ms. callsSort does the same for a learner's sort of
// 10^4 objects of a class of its own with std::sort, about 1.8*10^5 calls,
// each made from inside the library, whose frames lie between the call and
// the learner's statement. callsWithValues is calls as the page captures
// them: each object's frame and its members' values read too.

#include "calls.h"
#include "capture.h"
#include "lifelines.h"

#include "marks.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

double secondsOfOneRun(const explore::Request& request)
{
    const auto start = std::chrono::steady_clock::now();
    const explore::Capture captured = explore::capture(request);
    benchmark::DoNotOptimize(captured.lineChains.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

explore::Request requestFor(const char* program, long lines)
{
    explore::Request request;
    request.gdb = explore::findGdb().value_or("gdb");
    request.program = program;
    request.arguments = {std::to_string(lines)};
    return request;
}

// The time of a run that writes nothing: gdb's start, the program's, and the end.
double startSeconds(const char* program)
{
    static std::map<std::string, double> known;
    const auto found = known.find(program);
    if (found != known.end()) {
        return found->second;
    }
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        best = std::min(best, secondsOfOneRun(requestFor(program, 0)));
    }
    return known[program] = best;
}

// What a plain line costs beyond the start, at each size measured.
std::map<long, double>& plainCosts()
{
    static std::map<long, double> costs;
    return costs;
}

void captureOf(benchmark::State& state, const char* program)
{
    if (!explore::findGdb()) {
        state.SkipWithError("gdb not found");
        return;
    }
    const explore::Request request = requestFor(program, state.range(0));
    const double start = startSeconds(program);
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
    const double beyond = (total / runs - start) * 1e3 / lines;
    state.counters["time_per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["start_ms"] = start * 1e3;
    state.counters["beyond_start_ms_per_line"] = beyond;
    if (std::string(program) == MANY_LINES) {
        plainCosts()[state.range(0)] = beyond;
    } else if (plainCosts().count(state.range(0)) != 0) {
        state.counters["times_plain"] = beyond / plainCosts()[state.range(0)];
    }
}

void capture(benchmark::State& state)
{
    captureOf(state, MANY_LINES);
}

void captureDeep(benchmark::State& state)
{
    captureOf(state, DEEP_LINES);
}

void captureMapping(benchmark::State& state)
{
    captureOf(state, MAPPING_LINES);
}

explore::Request callsRequestFor(long count, const char* shape, bool values = false)
{
    explore::Request request;
    request.gdb = explore::findGdb().value_or("gdb");
    request.program = MANY_CALLS;
    request.arguments = {std::to_string(count), shape};
    request.calls = true;
    request.values = values;
    request.outputToErrors = true;
    request.timeoutSeconds = 3600.0;  // a sort under gdb takes minutes
    return request;
}

// Whether the capture saw every call of the shape: each copy and its
// destruction and the original's birth and death; of a sort, a destruction
// for every object made or moved into.
bool sawEveryCall(const std::vector<explore::Call>& calls, long count, const std::string& shape)
{
    if (shape != "sort") {
        return calls.size() == static_cast<std::size_t>(count) + 2;
    }
    long made = 0;
    long destroyed = 0;
    for (const explore::Call& call : calls) {
        if (call.kind == trace::Kind::destroyed) {
            ++destroyed;
        } else if (trace::meaningOf(call.kind).makes) {
            ++made;
        }
    }
    return destroyed == made && made >= count;
}

void callsOf(benchmark::State& state, const char* shape, bool values = false)
{
    if (!explore::findGdb()) {
        state.SkipWithError("gdb not found");
        return;
    }
    const explore::Request request = callsRequestFor(state.range(0), shape, values);
    double start = 1e9;
    for (int i = 0; i < 3; ++i) {
        start = std::min(start, secondsOfOneRun(callsRequestFor(0, shape, values)));
    }
    double total = 0.0;
    std::size_t calls = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        const explore::Capture captured = explore::capture(request);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const std::vector<explore::Call> seen = explore::readCalls(captured.calls).calls;
        if (!sawEveryCall(seen, state.range(0), shape)) {
            state.SkipWithError("the capture did not see every call");
            return;
        }
        calls = seen.size();
    }
    const auto count = static_cast<double>(calls);
    const auto runs = static_cast<double>(state.iterations());
    state.counters["start_ms"] = start * 1e3;
    state.counters["calls"] = count;
    state.counters["beyond_start_ms_per_call"] = (total / runs - start) * 1e3 / count;
}

void calls(benchmark::State& state)
{
    callsOf(state, "copies");
}

void callsWithValues(benchmark::State& state)
{
    callsOf(state, "copies", true);
}

void callsSort(benchmark::State& state)
{
    callsOf(state, "sort");
}

constexpr long recordCount = 100000;

// The marks file's records: a mark of a buffer each, as the marks library writes them.
void recordsBinary(benchmark::State& state)
{
    std::vector<char> file(sizeof(marks::Record) * recordCount);
    for (long i = 0; i < recordCount; ++i) {
        const marks::Record record{marks::markFile, 0,    static_cast<std::uint64_t>(i), 4321, 4321, 0x55555555a2a0U,
                                   i % 4096,        i / 3};
        std::memcpy(file.data() + static_cast<std::size_t>(i) * sizeof record, &record, sizeof record);
    }
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::size_t at = 0; at + sizeof(marks::Record) <= file.size(); at += sizeof(marks::Record)) {
            marks::Record record{};
            std::memcpy(&record, file.data() + at, sizeof record);
            sum += record.seq + record.key + static_cast<std::uint64_t>(record.a + record.b);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(recordCount) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same records as JSON lines, read with nlohmann_json.
void recordsJson(benchmark::State& state)
{
    std::string lines;
    for (long i = 0; i < recordCount; ++i) {
        lines += R"({"mark":2,"seq":)" + std::to_string(i) + R"(,"pid":4321,"tid":4321,"key":93824992256672,"a":)" +
                 std::to_string(i % 4096) + R"(,"b":)" + std::to_string(i / 3) + "}\n";
    }
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find('\n', at);
            const auto record = nlohmann::json::parse(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                                      lines.begin() + static_cast<std::ptrdiff_t>(end));
            sum += record["seq"].get<std::uint64_t>() + record["key"].get<std::uint64_t>() +
                   record["a"].get<std::uint64_t>() + record["b"].get<std::uint64_t>();
            at = end + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(recordCount) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(capture)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(captureDeep)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(captureMapping)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(recordsBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(recordsJson)->Unit(benchmark::kMillisecond);
BENCHMARK(calls)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(callsWithValues)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(callsSort)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
