// Load speed and memory of the CODESYS symbol configuration loader, measured against the
// bare TinyXML parse of the same bytes.
#include "CTagHandleCodesys.h"
#include "LoadTiming.h"
#include "SymbolFileGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <vector>

namespace {

using loadtiming::Clock;
using loadtiming::Seconds;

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
        parse += loadtiming::BareParseSeconds(text, buf);
        size_t before = mallinfo2().uordblks;
        auto t2 = Clock::now();
        CTagHandleCodesys h;
        if (h.LoadBuffer(long(text.size()), buf.data(), 0) != 1) state.SkipWithError("load failed");
        auto t3 = Clock::now();
        heap = mallinfo2().uordblks - before;
        nodes = h.Size();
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
