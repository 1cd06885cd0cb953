// Benchmarks of waypoint-lifelines on generated traces of several shapes:
//   churn   objects made, copied, assigned, shifted, printed and destroyed at
//           random, 3 to 40 alive, as the demo writes them: 10^4 to 10^6 lines;
//   chain   each object a copy of the one before, so that each history holds
//           the whole chain: a trace that grows with the square of its depth;
//   mixed   the same chain, its entries alternately copies and assignments;
//   reuse   every object at one of four addresses, each reused at once;
//   warned  the churn trace with a count that disagrees on every line;
//   onemore the churn trace with one copy more in its middle, made and
//           destroyed at once: --compare of churn against it lists that copy;
//   events  an --events text of the same churn: objects of three classes
//           made, copied, moved, assigned and destroyed, 3 to 40 alive.
// time_per_byte is the figure to compare across shapes and sizes: it stays
// flat when the work grows linearly with the input.
//
// A run of the tool reads its trace once, from memory, not from a cache. So
// that a small trace is not read from a warm cache again and again, each size
// has copies of its trace that together outgrow the caches, taken in turn.
//
//   lifelines_benchmark --write-trace N [SHAPE]   writes a trace of N lines to stdout

#include "compare.h"
#include "lifelines.h"
#include "svg_picture.h"
#include "trace_format.h"
#include "trace_line.h"
#include "trace_text.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace {

using trace::EntryKind;
using trace::Kind;

struct Live {
    std::uint64_t address;
    std::string name;
    std::string history;
};

class TraceWriter
{
public:
    explicit TraceWriter(std::size_t lines) : lines_(lines) {}
    [[nodiscard]] bool full() const { return written_ >= lines_; }
    void write(const std::string& line)
    {
        trace_ += line;
        trace_ += '\n';
        ++written_;
    }
    void lifecycle(Kind kind, std::int64_t count, const Live& wp)
    {
        write(trace::lifecycleLine(kind, count, trace::printLine(wp.address, wp.name, "1, 2", wp.history)));
    }
    std::string take() { return std::move(trace_); }

private:
    std::size_t lines_;
    std::size_t written_ = 0;
    std::string trace_;
};

// Sixty-four bits of a linear congruential generator: the same traces on every run.
class Random
{
public:
    std::uint64_t next(std::uint64_t range)
    {
        seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed_ >> 33) % range;
    }

private:
    std::uint64_t seed_ = 20261221;
};

std::string churnTrace(std::size_t lines, bool warnEveryLine)
{
    const std::array<const char*, 7> names{"Eins", "Zwei", "Drei", "Vier", "fkt", "pFkt", "rFktMOEGLICHaberSINNLOS"};
    Random random;
    std::vector<Live> live;
    std::vector<std::uint64_t> freed;
    std::uint64_t fresh = 0x7ffc4af00000;
    TraceWriter out(lines);
    // Inherits one entry at most: a real history grows with its copies, not with the trace.
    const auto entry = [](EntryKind kind, const Live& source) {
        std::string inherited = source.history;
        if (const std::size_t second = inherited.find(" copy of ", 1); second != std::string::npos) {
            inherited.resize(second);
        }
        return trace::historyEntry(kind, source.address, source.name) + inherited;
    };
    std::size_t leaked = 0;  // still counted, as the demo counts its leak
    // Warned: every other count is 100 too high, so that every count disagrees with the one before.
    bool high = false;
    const auto count = [&] {
        high = !high;
        return static_cast<std::int64_t>(live.size() + leaked) + (warnEveryLine && high ? 100 : 0);
    };
    while (!out.full()) {
        // Three to forty objects alive: fewer are made, more destroyed.
        const std::uint64_t step = live.size() < 3 ? 0 : live.size() >= 40 ? 80 : random.next(100);
        if (step < 20) {
            std::uint64_t address = fresh;
            if (!freed.empty() && random.next(2) == 0) {
                address = freed.back();
                freed.pop_back();
            } else {
                fresh += 0x50;
            }
            live.push_back({address, names[random.next(names.size())], ""});
            out.lifecycle(Kind::madeNamed, count(), live.back());
        } else if (step < 35) {
            const Live source = live[random.next(live.size())];
            live.push_back({fresh, source.name, entry(EntryKind::copy, source)});
            fresh += 0x50;
            out.lifecycle(Kind::madeCopy, count(), live.back());
        } else if (step < 45) {
            const Live& source = live[random.next(live.size())];
            Live& target = live[random.next(live.size())];
            if (&source != &target) {
                target.name = source.name;
                target.history = entry(EntryKind::assign, source);
                out.lifecycle(Kind::assigned, 0, target);
            }
        } else if (step < 55) {
            out.lifecycle(Kind::shifted, 0, live[random.next(live.size())]);
        } else if (step < 75) {
            const Live& shown = live[random.next(live.size())];
            out.write("        in fkt3: pWp: " + trace::printLine(shown.address, shown.name, "1, 2", shown.history));
        } else if (step < 92) {
            const std::size_t at = random.next(live.size());
            const Live dying = live[at];
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            if (random.next(50) != 0) {
                freed.push_back(dying.address);
                out.lifecycle(Kind::destroyed, count(), dying);
            } else {
                ++leaked;  // one in fifty is never destroyed
            }
        } else {
            out.write(random.next(2) == 0
                          ? ""
                          : "in main: pWp from pFktFALSCH:   " +
                                trace::addressText(freed.empty() ? fresh : freed.back()) + " <= dangling reference");
        }
    }
    return out.take();
}

// Each object a copy of the one before (or, mixed, every other one assigned
// from it), so that the n-th history holds n entries.
std::string chainTrace(std::size_t lines, bool mixed)
{
    TraceWriter out(lines);
    Live last{0x7ffc4af00000, "Vier", ""};
    std::int64_t count = 1;
    out.lifecycle(Kind::madeNamed, count, last);
    while (!out.full()) {
        const bool assign = mixed && count % 2 == 0;
        Live next{last.address + 0x50, "Vier", ""};
        if (assign) {
            out.lifecycle(Kind::madeNamed, ++count, next);
        }
        next.history =
            trace::historyEntry(assign ? EntryKind::assign : EntryKind::copy, last.address, last.name) + last.history;
        out.lifecycle(assign ? Kind::assigned : Kind::madeCopy, assign ? 0 : ++count, next);
        last = std::move(next);
    }
    return out.take();
}

// Every object at one of four addresses; each dies and its address is taken again.
std::string reuseTrace(std::size_t lines)
{
    TraceWriter out(lines);
    std::array<Live, 4> slots{{{0x7ffc4af00000, "Eins", ""},
                               {0x7ffc4af00050, "Zwei", ""},
                               {0x7ffc4af000a0, "Drei", ""},
                               {0x7ffc4af000f0, "Vier", ""}}};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        out.lifecycle(Kind::madeNamed, static_cast<std::int64_t>(i) + 1, slots[i]);
    }
    for (std::size_t turn = 0; !out.full(); ++turn) {
        Live& slot = slots[turn % slots.size()];
        out.lifecycle(Kind::destroyed, 3, slot);
        out.write("in main: pWp from pFktFALSCH:   " + trace::addressText(slot.address) + " <= dangling reference");
        out.lifecycle(Kind::madeNamed, 4, slot);
    }
    return out.take();
}

// After the first made line past the middle, a copy of that object, destroyed at once.
std::string withOneCopyMore(const std::string& trace)
{
    std::size_t at = trace.size() / 2;
    while ((at = trace.find('\n', at)) != std::string::npos) {
        ++at;
        const std::size_t end = trace.find('\n', at);
        const trace::TraceLine line = trace::parseLine(std::string_view(trace).substr(at, end - at));
        if (line.kind == trace::LineKind::event && line.event == Kind::madeNamed) {
            const std::uint64_t address = 0x7ffc00000000;  // below every address the churn trace uses
            const std::string copy = trace::printLine(address, line.name, line.coordinates,
                                                      trace::historyEntry(EntryKind::copy, line.address, line.name));
            return trace.substr(0, end + 1) + trace::lifecycleLine(Kind::madeCopy, line.count + 1, copy) + "\n" +
                   trace::lifecycleLine(Kind::destroyed, line.count, copy) + "\n" + trace.substr(end + 1);
        }
    }
    return trace;
}

// The explorer's --events text: objects known by their numbers, of a few classes.
std::string eventsTrace(std::size_t lines)
{
    struct Object {
        std::uint64_t number;
        const char* className;
        std::uint64_t address;
        std::string name;
    };
    const std::array<const char*, 3> classes{"Song", "Holder", "\"Box<int, long>\""};
    const std::array<const char*, 4> names{"first", "copy", "holder.inner", "\"temporary at main.cpp:9\""};
    Random random;
    std::vector<Object> live;
    std::uint64_t born = 0;
    std::uint64_t fresh = 0x7ffc4af00000;
    std::string text;
    const auto line = [&text](const char* kind, const Object& object, const Object* from, std::uint64_t at) {
        text.append(kind).append(" #").append(std::to_string(object.number)).append(" ").append(object.className);
        text.append(" ").append(trace::addressText(object.address));
        if (from != nullptr) {
            text.append(" from #").append(std::to_string(from->number));
        }
        text.append(" at main.cpp:").append(std::to_string(at)).append(" ").append(object.name).append("\n");
    };
    for (std::size_t written = 0; written < lines; ++written) {
        const std::uint64_t step = live.size() < 3 ? 0 : live.size() >= 40 ? 80 : random.next(100);
        if (step < 45) {
            const bool copies = step >= 20 && !live.empty();
            const Object source = copies ? live[random.next(live.size())] : Object{};
            live.push_back({++born, copies ? source.className : classes[random.next(classes.size())], fresh,
                            names[random.next(names.size())]});
            fresh += 0x50;
            line(!copies ? "made" : step < 35 ? "copy" : "move", live.back(), copies ? &source : nullptr, 10 + step);
        } else if (step < 70) {
            const Object& target = live[random.next(live.size())];
            const Object& source = live[random.next(live.size())];
            line(step < 60 ? "assign" : "move-assign", target, &source, 30 + step);
        } else {
            const std::size_t dying = random.next(live.size());
            line("destroy", live[dying], nullptr, 50);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(dying));
        }
    }
    return text;
}

enum class Shape : std::uint8_t { churn, chain, mixed, reuse, warned, oneMore, events };

std::string generateTrace(std::size_t lines, Shape shape)
{
    switch (shape) {
    case Shape::chain:
    case Shape::mixed:
        return chainTrace(lines, shape == Shape::mixed);
    case Shape::reuse:
        return reuseTrace(lines);
    case Shape::oneMore:
        return withOneCopyMore(churnTrace(lines, false));
    case Shape::events:
        return eventsTrace(lines);
    case Shape::churn:
    case Shape::warned:
        break;
    }
    return churnTrace(lines, shape == Shape::warned);
}

constexpr std::size_t beyondTheCaches = std::size_t{96} << 20;

// Copies of a trace that together outgrow the caches.
const std::vector<std::string>& tracesOf(std::size_t lines, Shape shape)
{
    static std::map<std::pair<std::size_t, Shape>, std::vector<std::string>> traces;
    std::vector<std::string>& copies = traces[{lines, shape}];
    if (copies.empty()) {
        copies.push_back(generateTrace(lines, shape));
        while (copies.size() * copies.front().size() < beyondTheCaches) {
            copies.push_back(copies.front());
        }
    }
    return copies;
}

// A trace read and followed, ready to be drawn. On the heap, so that the
// views into the text stay where they are.
struct Followed {
    explicit Followed(const std::string& trace) : text(textOf(trace)), lifelines(text) {}
    static trace::TraceText textOf(const std::string& trace)
    {
        trace::TraceText text;
        text.append(trace);
        return text;
    }
    trace::TraceText text;
    trace::Lifelines lifelines;
};

// Counts what is written and keeps none of it.
class Discard : public std::streambuf
{
protected:
    std::streamsize xsputn(const char* /*text*/, std::streamsize size) override { return size; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void count(benchmark::State& state, const std::string& trace)
{
    using benchmark::Counter;
    state.counters["time_per_line"] =
        Counter(static_cast<double>(state.range(0)), Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["time_per_byte"] =
        Counter(static_cast<double>(trace.size()), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void parseAndFollow(benchmark::State& state, Shape shape)
{
    const std::vector<std::string>& traces = tracesOf(static_cast<std::size_t>(state.range(0)), shape);
    std::size_t turn = 0;
    for (auto _ : state) {
        const auto followed = std::make_unique<Followed>(traces[turn++ % traces.size()]);
        benchmark::DoNotOptimize(followed->lifelines.objects().data());
    }
    count(state, traces.front());
}

// What the tool does: read, follow and draw (from the start, up to 32,000 pixels).
void parseFollowAndDraw(benchmark::State& state, Shape shape)
{
    const std::vector<std::string>& traces = tracesOf(static_cast<std::size_t>(state.range(0)), shape);
    Discard discard;
    std::ostream out(&discard);
    std::size_t turn = 0;
    for (auto _ : state) {
        const auto followed = std::make_unique<Followed>(traces[turn++ % traces.size()]);
        lifelines::drawPicture(out, followed->text, followed->lifelines);
        for (const trace::Warning& warning : followed->lifelines.warnings()) {
            benchmark::DoNotOptimize(followed->lifelines.describe(warning));
        }
    }
    count(state, traces.front());
}

// Drawing alone, every row of the trace.
void drawEveryRow(benchmark::State& state)
{
    std::vector<std::unique_ptr<Followed>> followed;
    for (const std::string& trace : tracesOf(static_cast<std::size_t>(state.range(0)), Shape::churn)) {
        followed.push_back(std::make_unique<Followed>(trace));
    }
    Discard discard;
    std::ostream out(&discard);
    lifelines::DrawOptions everyRow;
    everyRow.everyRow = true;
    std::size_t turn = 0;
    for (auto _ : state) {
        const Followed& next = *followed[turn++ % followed.size()];
        lifelines::drawPicture(out, next.text, next.lifelines, everyRow);
    }
    count(state, tracesOf(static_cast<std::size_t>(state.range(0)), Shape::churn).front());
}

// --compare after reading: a churn trace against itself with one copy more.
void compareOneCopyMore(benchmark::State& state)
{
    const auto lines = static_cast<std::size_t>(state.range(0));
    const Followed before(tracesOf(lines, Shape::churn).front());
    const Followed after(tracesOf(lines, Shape::oneMore).front());
    const std::string beforeName = "before";
    const std::string afterName = "after";
    for (auto _ : state) {
        const lifelines::Report report = lifelines::compareRuns({beforeName, before.text, before.lifelines},
                                                                {afterName, after.text, after.lifelines});
        benchmark::DoNotOptimize(report.text.data());
    }
    count(state, tracesOf(lines, Shape::churn).front());
}

BENCHMARK_CAPTURE(parseAndFollow, churn, Shape::churn)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(drawEveryRow)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseFollowAndDraw, churn, Shape::churn)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseFollowAndDraw, chain, Shape::chain)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseFollowAndDraw, mixed, Shape::mixed)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseFollowAndDraw, reuse, Shape::reuse)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseFollowAndDraw, warned, Shape::warned)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseFollowAndDraw, events, Shape::events)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(compareOneCopyMore)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);

Shape shapeNamed(std::string_view name)
{
    constexpr std::array<std::pair<std::string_view, Shape>, 7> shapes{{{"churn", Shape::churn},
                                                                        {"chain", Shape::chain},
                                                                        {"mixed", Shape::mixed},
                                                                        {"reuse", Shape::reuse},
                                                                        {"warned", Shape::warned},
                                                                        {"onemore", Shape::oneMore},
                                                                        {"events", Shape::events}}};
    for (const auto& [known, shape] : shapes) {
        if (known == name) {
            return shape;
        }
    }
    throw std::invalid_argument("no trace shape '" + std::string(name) +
                                "': churn, chain, mixed, reuse, warned, onemore or events");
}

}  // namespace

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-trace") == 0) {
        try {
            std::cout << generateTrace(std::stoul(argv[2]), argc == 4 ? shapeNamed(argv[3]) : Shape::churn);
        } catch (const std::exception& problem) {
            std::cerr << "lifelines_benchmark: " << problem.what() << '\n';
            return 2;
        }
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
