// Benchmarks of waypoint-lifelines on generated traces of 10^4, 10^5 and 10^6
// lines: parsing and following, drawing, and both. time_per_line is the figure
// to compare across sizes: it stays flat when the work grows linearly.
//
// A run of the tool reads its trace once, from memory, not from a cache. So
// that a small trace is not read from a warm cache again and again, each size
// has copies of its trace that together outgrow the caches, taken in turn.
//
//   lifelines_benchmark --write-trace N   writes such a trace of N lines to stdout

#include "lifelines.h"
#include "svg_picture.h"
#include "trace_text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// A trace as the demo writes them, of any length: objects are made, copied,
// assigned, moved, printed and destroyed at random, at addresses that are
// reused, and a few are never destroyed.
std::string generateTrace(std::size_t lines)
{
    struct Live {
        std::uint64_t address;
        std::string name;
        std::string history;
    };
    const std::array<const char*, 7> names{"Eins", "Zwei", "Drei", "Vier", "fkt", "pFkt", "rFktMOEGLICHaberSINNLOS"};
    std::uint64_t seed = 20261221;
    const auto next = [&seed](std::uint64_t range) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % range;
    };
    std::vector<Live> live;
    std::vector<std::uint64_t> freed;
    std::uint64_t fresh = 0x7ffc4af00000;
    std::string trace;
    std::size_t written = 0;
    const auto write = [&](const std::string& line) {
        trace += line;
        trace += '\n';
        ++written;
    };
    const auto print = [](const Live& wp) {
        return "WayPoint: " + lifelines::addressText(wp.address) + " " + wp.name + " <1, 2>" + wp.history;
    };
    const auto entry = [](const char* kind, const Live& source) {
        // Inherits one entry at most: a real history grows with its copies, not with the trace.
        const std::string inherited = source.history.substr(
            0, std::min(source.history.find(" copy of ", 1), source.history.find(" =  from ", 1)));
        return kind + lifelines::addressText(source.address) + " " + source.name + inherited;
    };
    std::size_t leaked = 0;  // still counted, as the demo counts its leak
    const auto count = [&live, &leaked] { return std::to_string(live.size() + leaked) + " "; };
    while (written < lines) {
        // Three to forty objects alive: fewer are made, more destroyed.
        const std::uint64_t step = live.size() < 3 ? 0 : live.size() >= 40 ? 80 : next(100);
        if (step < 20) {
            std::uint64_t address = fresh;
            if (!freed.empty() && next(2) == 0) {
                address = freed.back();
                freed.pop_back();
            } else {
                fresh += 0x50;
            }
            live.push_back({address, names[next(names.size())], ""});
            write("CWayPoint<init(3)>: " + count() + print(live.back()));
        } else if (step < 35) {
            const Live source = live[next(live.size())];
            live.push_back({fresh, source.name, entry(" copy of ", source)});
            fresh += 0x50;
            write("CWayPoint<init(1)>: " + count() + print(live.back()));
        } else if (step < 45) {
            const Live& source = live[next(live.size())];
            Live& target = live[next(live.size())];
            if (&source != &target) {
                target.name = source.name;
                target.history = entry(" =  from ", source);
                write("CWayPoint<operator=>: " + print(target));
            }
        } else if (step < 55) {
            write("CWayPoint::move(.,.): " + print(live[next(live.size())]));
        } else if (step < 75) {
            write("        in fkt3: pWp: " + print(live[next(live.size())]));
        } else if (step < 92) {
            const std::size_t at = next(live.size());
            const Live dying = live[at];
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            if (next(50) != 0) {
                freed.push_back(dying.address);
                write("      ~CWayPoint(): " + count() + print(dying));
            } else {
                ++leaked;  // one in fifty is never destroyed
            }
        } else {
            write(next(2) == 0
                      ? ""
                      : "in main: pWp from pFktFALSCH:   " +
                            lifelines::addressText(freed.empty() ? fresh : freed.back()) + " <= dangling reference");
        }
    }
    return trace;
}

constexpr std::size_t beyondTheCaches = std::size_t{96} << 20;

// Copies of a trace of `lines` lines that together outgrow the caches.
const std::vector<std::string>& tracesOf(std::size_t lines)
{
    static std::map<std::size_t, std::vector<std::string>> traces;
    std::vector<std::string>& copies = traces[lines];
    if (copies.empty()) {
        copies.push_back(generateTrace(lines));
        while (copies.size() * copies.front().size() < beyondTheCaches) {
            copies.push_back(copies.front());
        }
    }
    return copies;
}

// A trace read and followed, ready to be drawn.
struct Followed {
    lifelines::TraceText text;
    lifelines::Lifelines lifelines;
};

// On the heap, so that the views into the text stay where they are.
std::unique_ptr<Followed> readAndFollow(const std::string& trace)
{
    auto followed = std::make_unique<Followed>();
    followed->text.append(trace);
    followed->lifelines.follow(followed->text);
    return followed;
}

// Counts what is written and keeps none of it.
class Discard : public std::streambuf
{
protected:
    std::streamsize xsputn(const char* /*text*/, std::streamsize size) override { return size; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void countLines(benchmark::State& state)
{
    state.counters["time_per_line"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void parseAndFollow(benchmark::State& state)
{
    const std::vector<std::string>& traces = tracesOf(static_cast<std::size_t>(state.range(0)));
    std::size_t turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readAndFollow(traces[turn++ % traces.size()])->lifelines.objects().data());
    }
    countLines(state);
}

void draw(benchmark::State& state)
{
    std::vector<std::unique_ptr<Followed>> followed;
    for (const std::string& trace : tracesOf(static_cast<std::size_t>(state.range(0)))) {
        followed.push_back(readAndFollow(trace));
    }
    Discard discard;
    std::ostream out(&discard);
    std::size_t turn = 0;
    for (auto _ : state) {
        const Followed& next = *followed[turn++ % followed.size()];
        lifelines::drawPicture(out, next.text, next.lifelines);
    }
    countLines(state);
}

void parseFollowAndDraw(benchmark::State& state)
{
    const std::vector<std::string>& traces = tracesOf(static_cast<std::size_t>(state.range(0)));
    Discard discard;
    std::ostream out(&discard);
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::unique_ptr<Followed> next = readAndFollow(traces[turn++ % traces.size()]);
        lifelines::drawPicture(out, next->text, next->lifelines);
    }
    countLines(state);
}

BENCHMARK(parseAndFollow)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(draw)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(parseFollowAndDraw)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-trace") == 0) {
        std::cout << generateTrace(std::stoul(argv[2]));
        return std::cout.flush() ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
