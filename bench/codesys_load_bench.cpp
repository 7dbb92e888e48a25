// Load speed and memory of the CODESYS symbol configuration loader, measured against the
// bare TinyXML parse of the same bytes.
#include "CTagHandleCodesys.h"
#include "SymbolFileGenerator.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <chrono>
#include <malloc.h>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

const std::string& File(int variables, int programs) {
    static std::string text;
    static int cached[2] = {-1, -1};
    if (cached[0] != variables || cached[1] != programs) {
        SymbolFileShape shape;
        shape.variables = variables;
        shape.programs = programs;
        text = GenerateSymbolFile(shape);
        cached[0] = variables;
        cached[1] = programs;
    }
    return text;
}

// Bare parse and full load of the same file, in one run: times, their ratio, nodes per
// second and the heap the loaded handle holds per tree node.
void BM_LoadVersusParse(benchmark::State& state) {
    const std::string& text = File(int(state.range(0)), 50);
    std::vector<char> buf(text.size() + 1);
    double parse = 0, load = 0;
    unsigned nodes = 0;
    size_t heap = 0;
    for (auto _ : state) {
        std::copy(text.begin(), text.end(), buf.begin());
        buf[text.size()] = '\0';
        auto t0 = Clock::now();
        {
            TiXmlDocument doc;
            doc.Parse(buf.data(), nullptr, TIXML_DEFAULT_ENCODING);
            benchmark::DoNotOptimize(doc.Error());
        }
        auto t1 = Clock::now();
        std::copy(text.begin(), text.end(), buf.begin());
        size_t before = mallinfo2().uordblks;
        auto t2 = Clock::now();
        CTagHandleCodesys h;
        if (h.LoadBuffer(long(text.size()), buf.data(), 0) != 1) state.SkipWithError("load failed");
        auto t3 = Clock::now();
        heap = mallinfo2().uordblks - before;
        nodes = h.Size();
        parse += Seconds(t0, t1);
        load += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t2, t3));
    }
    double n = double(state.iterations());
    state.counters["parse_ms"] = parse / n * 1e3;
    state.counters["load_ms"] = load / n * 1e3;
    state.counters["load_per_parse"] = load / parse;
    state.counters["nodes"] = nodes;
    state.counters["nodes_per_s"] = nodes / (load / n);
    state.counters["bytes_per_node"] = nodes ? double(heap) / nodes : 0;
}
BENCHMARK(BM_LoadVersusParse)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// One program of N elementary variables: the time per variable must not grow with the
// number of siblings.
void BM_LoadOneProgram(benchmark::State& state) {
    SymbolFileShape shape;
    shape.variables = int(state.range(0));
    shape.structEvery = shape.arrayEvery = shape.commentEvery = 0;
    std::string text = GenerateSymbolFile(shape);
    std::vector<char> buf(text.size() + 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(text.begin(), text.end(), buf.begin());
        state.ResumeTiming();
        CTagHandleCodesys h;
        benchmark::DoNotOptimize(h.LoadBuffer(long(text.size()), buf.data(), 0));
    }
    state.counters["ns_per_variable"] = benchmark::Counter(
        double(state.range(0)) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadOneProgram)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
