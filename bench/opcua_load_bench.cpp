// Load speed of the OPC UA sources: NodeSet loads measured against the bare TinyXML and
// pugixml parses of the same bytes, time per variable and per CSV row as the lists grow.
#include "CTagHandleOpcUa.h"
#include "CsvGenerator.h"
#include "LoadTiming.h"
#include "NodeSetGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using loadtiming::Clock;
using loadtiming::Seconds;

// Bare parses and full load of the same text, in one run: times, the load's ratio to
// each parse, the load's speed and the tree's size.
void LoadVersusParse(benchmark::State& state, const std::string& text) {
    std::vector<char> buf(text.size() + 1);
    double parse = 0, pugi = 0, load = 0;
    unsigned nodes = 0;
    for (auto _ : state) {
        pugi += loadtiming::PugiParseSeconds(text);
        parse += loadtiming::BareParseSeconds(text, buf);
        auto h = std::make_unique<CTagHandleOpcUa>();
        auto t2 = Clock::now();
        if (h->LoadBuffer(long(text.size()), buf.data()) != 1) state.SkipWithError("load failed");
        auto t3 = Clock::now();
        nodes = h->Size();
        h.reset();
        load += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t2, t3));
    }
    double n = double(state.iterations());
    state.counters["MB"] = double(text.size()) / 1e6;
    state.counters["parse_ms"] = parse / n * 1e3;
    state.counters["load_ms"] = load / n * 1e3;
    state.counters["load_per_parse"] = load / parse;
    state.counters["pugi_ms"] = pugi / n * 1e3;
    state.counters["load_per_pugi"] = load / pugi;
    state.counters["load_MBps"] = double(text.size()) / 1e6 / (load / n);
    state.counters["nodes"] = nodes;
}

// P objects of V variables each (range(0) = P, range(1) = V); range(2) 1: the references
// stated only by the variables.
void BM_NodeSetLoadVersusParse(benchmark::State& state) {
    NodeSetShape shape;
    shape.objects = int(state.range(0));
    shape.variables = int(state.range(1));
    shape.inverseOnly = state.range(2) != 0;
    LoadVersusParse(state, GenerateNodeSet(shape));
}
BENCHMARK(BM_NodeSetLoadVersusParse)
    ->Args({1, 20000, 0})
    ->Args({100, 200, 0})
    ->Args({1, 20000, 1})
    ->Args({100, 200, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The realistic 3.6 MB export: 3,000 variables beside 4,000 types and methods.
void BM_NodeSetRealisticLoadVersusParse(benchmark::State& state) {
    LoadVersusParse(state, GenerateNodeSet(RealisticNodeSetShape()));
}
BENCHMARK(BM_NodeSetRealisticLoadVersusParse)->UseManualTime()->Unit(benchmark::kMillisecond);

// One object of N variables (range(1) 1: stated only by the variables): the time per
// variable must not grow with the siblings. Only the load is timed (not the copy of the
// text, not freeing the tree).
void BM_NodeSetPerVariable(benchmark::State& state) {
    NodeSetShape shape;
    shape.variables = int(state.range(0));
    shape.inverseOnly = state.range(1) != 0;
    const std::string text = GenerateNodeSet(shape);
    std::vector<char> buf(text.size() + 1);
    for (auto _ : state) {
        std::copy(text.begin(), text.end(), buf.begin());
        buf[text.size()] = '\0';
        auto h = std::make_unique<CTagHandleOpcUa>();
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(h->LoadBuffer(long(text.size()), buf.data()));
        state.SetIterationTime(Seconds(t0, Clock::now()));
    }
    state.counters["ns_per_variable"] = benchmark::Counter(
        double(state.range(0)) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NodeSetPerVariable)
    ->ArgsProduct({{1000, 5000, 20000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// N rows of a CSV list (range(1): 1 tag table, 0 plain list), read and loaded from memory.
// Only the load is timed.
void BM_CsvLoad(benchmark::State& state) {
    CsvListShape shape;
    shape.rows = int(state.range(0));
    shape.tagTable = state.range(1) != 0;
    const std::string text = GenerateCsvList(shape);
    unsigned nodes = 0;
    for (auto _ : state) {
        auto h = std::make_unique<CTagHandleOpcUa>();
        auto t0 = Clock::now();
        if (h->LoadCsvBuffer(long(text.size()), text.data(), ',') != 1)
            state.SkipWithError("load failed");
        state.SetIterationTime(Seconds(t0, Clock::now()));
        nodes = h->Size();
    }
    state.counters["nodes"] = nodes;
    state.counters["ns_per_row"] = benchmark::Counter(
        double(state.range(0)) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CsvLoad)
    ->ArgsProduct({{1000, 10000, 50000}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
