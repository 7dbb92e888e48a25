// Load speed and memory of the CODESYS symbol configuration loader, measured against a
// bare pugixml parse of the same bytes, beside the path of a document a host parsed with
// TinyXML (its parse, and the load of the parsed document).
#include "CTagHandleCodesys.h"
#include "LoadTiming.h"
#include "SymbolFileGenerator.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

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

// In one run, on the same bytes: the bare pugixml parse, the full load (LoadBuffer), the
// bare TinyXML parse and the load of that parsed document (LoadXml(doc)). Times, the
// load's ratio to the pugixml parse and its speed, nodes per second and the heap the
// loaded handle holds per tree node.
void BM_LoadVersusParse(benchmark::State& state) {
    const std::string& text = File(int(state.range(0)), int(state.range(1)));
    std::vector<char> bytes(text.begin(), text.end()); // LoadBuffer leaves them as they are
    bytes.push_back('\0');
    std::vector<char> buf(text.size() + 1); // TinyXML parses in place
    double pugi = 0, load = 0, tiny = 0, hostLoad = 0;
    unsigned nodes = 0;
    size_t heap = 0;
    for (auto _ : state) {
        pugi += loadtiming::PugiParseSeconds(text);
        size_t before = mallinfo2().uordblks;
        auto t2 = Clock::now();
        CTagHandleCodesys h;
        if (h.LoadBuffer(long(text.size()), bytes.data(), 0) != 1)
            state.SkipWithError("load failed");
        auto t3 = Clock::now();
        heap = mallinfo2().uordblks - before;
        nodes = h.Size();
        load += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t2, t3));

        tiny += loadtiming::BareParseSeconds(text, buf);
        TiXmlDocument doc;
        doc.Parse(buf.data(), nullptr, TIXML_DEFAULT_ENCODING);
        auto t4 = Clock::now();
        CTagHandleCodesys fromDoc;
        if (fromDoc.LoadXml(&doc, 0) != 1) state.SkipWithError("document load failed");
        hostLoad += Seconds(t4, Clock::now());
    }
    const double n = double(state.iterations());
    state.counters["pugixml_parse_ms"] = pugi / n * 1e3;
    state.counters["load_ms"] = load / n * 1e3;
    state.counters["load_per_pugixml_parse"] = load / pugi;
    state.counters["load_MB_per_s"] = double(text.size()) / (load / n) / 1e6;
    state.counters["tinyxml_parse_ms"] = tiny / n * 1e3;
    state.counters["document_load_ms"] = hostLoad / n * 1e3;
    state.counters["tinyxml_path_per_pugixml_parse"] = (tiny + hostLoad) / pugi;
    state.counters["tinyxml_path_MB_per_s"] = double(text.size()) / ((tiny + hostLoad) / n) / 1e6;
    state.counters["MB"] = double(text.size()) / 1e6;
    state.counters["nodes"] = nodes;
    state.counters["nodes_per_s"] = nodes / (load / n);
    state.counters["bytes_per_node"] = nodes ? double(heap) / nodes : 0;
}
// 50 programs (as before), and the layout `tagtool generate 100000` writes (one program).
BENCHMARK(BM_LoadVersusParse)
    ->Args({100000, 50})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_LoadOneProgram)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
