// tagtool export: the flat list of a loaded 100,000-variable symbol configuration, whole
// arrays and one row per element, against the load of the same file; and of a NodeSet.
#include "CTagHandleCodesys.h"
#include "CTagHandleOpcUa.h"
#include "NodeSetGenerator.h"
#include "SymbolFileGenerator.h"
#include "TagExporter.h"
#include "ToolBenchInputs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// A monotonic clock, used only for the one-time load measured in LoadedFile.
typedef std::chrono::steady_clock Clock;

// Exports nodes of handle once per iteration; counters: rows, megabytes, ns per row.
void RunExport(benchmark::State& state, CTagHandle& handle, const std::vector<CTagNode*>& nodes,
               const TagExporter::Settings& settings) {
    TagExporter exporter(handle, settings);
    CountingSink sink;
    for (auto _ : state) {
        // Reset before each export, so the MB counter reports the bytes of one export, not the sum
        // over all iterations.
        sink.bytes = 0;
        if (!exporter.Write(nodes, sink)) state.SkipWithError("export failed");
    }
    const double rows = double(exporter.RowsWritten());
    state.counters["rows"] = rows;
    state.counters["MB"] = double(sink.bytes) / 1e6;
    // The value is rows × iterations × 1e-9; kIsRate divides it by the elapsed seconds and kInvert
    // flips that, giving nanoseconds per row. For example, 100,000 rows, 10 iterations and 0.5 s
    // give 0.5 / 0.001 = 500 ns.
    state.counters["ns_per_row"] =
        benchmark::Counter(rows * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::string& SymbolFile() {
    return HundredThousandVariables();
}

// The loaded file and its walk, made once; load time measured on the way.
struct Loaded {
    CTagHandleCodesys handle;
    std::vector<CTagNode*> nodes;
    double loadSeconds = 0;
};

// Built on the first call and then shared by every BM_ExportSymbolFile argument set, so only the
// first run pays for the load.
Loaded& LoadedFile() {
    static std::unique_ptr<Loaded> loaded;
    if (!loaded) {
        loaded.reset(new Loaded);
        // LoadBuffer takes a non-const buffer, so it is given a copy rather than the shared text.
        std::string copy = SymbolFile();
        const auto t0 = Clock::now();
        loaded->handle.LoadBuffer(long(copy.size()), &copy[0], 0);
        // Only LoadBuffer lies between the two clock reads; the copy and the node walk are outside
        // the measured span.
        loaded->loadSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        loaded->handle.GetAllNodes(&loaded->nodes);
    }
    return *loaded;
}

void BM_LoadSymbolFile(benchmark::State& state) {
    const std::string& text = SymbolFile();
    std::string copy;
    for (auto _ : state) {
        // The copy is refreshed inside the timed loop, so each iteration's time includes copying
        // the text as well as loading it.
        copy = text;
        CTagHandleCodesys handle;
        if (handle.LoadBuffer(long(copy.size()), &copy[0], 0) != 1)
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_LoadSymbolFile)->Unit(benchmark::kMillisecond);

// range(0): 0 whole arrays, 1 elements; range(1): 0 CSV, 1 JSON Lines.
void BM_ExportSymbolFile(benchmark::State& state) {
    Loaded& loaded = LoadedFile();
    TagExporter::Settings settings;
    settings.elements = state.range(0) != 0;
    settings.format = state.range(1) ? TagExporter::Format::JsonLines : TagExporter::Format::Csv;
    RunExport(state, loaded.handle, loaded.nodes, settings);
}
BENCHMARK(BM_ExportSymbolFile)
    ->ArgNames({"elements", "jsonl"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

// The same with direct addresses (offsets computed per element).
void BM_ExportSymbolFileDirect(benchmark::State& state) {
    // This function uses its own handle, loaded with last argument 1 where LoadedFile passes 0;
    // the nodes.empty() check makes both Arg runs share one load.
    static CTagHandleCodesys handle;
    static std::vector<CTagNode*> nodes;
    if (nodes.empty()) {
        std::string copy = SymbolFile();
        handle.LoadBuffer(long(copy.size()), &copy[0], 1);
        handle.GetAllNodes(&nodes);
    }
    TagExporter::Settings settings;
    settings.elements = state.range(0) != 0;
    settings.direct = true;
    RunExport(state, handle, nodes, settings);
}
BENCHMARK(BM_ExportSymbolFileDirect)
    ->ArgName("elements")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// Large elementary arrays: 100 variables of ARRAY [0..9999] OF INT, one row per element
// (1,000,000 rows), the rows a disk-filling export would write.
void BM_ExportElementArrays(benchmark::State& state) {
    static CTagHandleCodesys handle;
    static std::vector<CTagNode*> nodes;
    if (nodes.empty()) {
        // T_ARR's size of 20,000 is its 10,000 elements of the 2-byte T_INT.
        std::string text =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Symbolconfiguration>\n<Header>"
            "<ProjectInfo name=\"Arrays\" devicename=\"Device\" appname=\"App\" />"
            "</Header>\n<TypeList>\n"
            "<TypeSimple name=\"T_INT\" size=\"2\" swapsize=\"2\" typeclass=\"Int\" "
            "iecname=\"INT\" />\n"
            "<TypeArray name=\"T_ARR\" size=\"20000\" typeclass=\"Array\" "
            "iecname=\"ARRAY [0..9999] OF INT\" basetype=\"T_INT\">"
            "<ArrayDim minrange=\"0\" maxrange=\"9999\" /></TypeArray>\n"
            "</TypeList>\n<NodeList>\n<Node name=\"App\">\n<Node name=\"PRG_Data\">\n";
        // 100 variables of 10,000 elements give the 1,000,000 element rows.
        for (int i = 0; i < 100; ++i)
            text += "<Node name=\"values_" + std::to_string(i) + "\" type=\"T_ARR\" />\n";
        text += "</Node>\n</Node>\n</NodeList>\n</Symbolconfiguration>\n";
        // A failed load only marks this run skipped; GetAllNodes still runs afterwards.
        if (handle.LoadBuffer(long(text.size()), &text[0], 0) != 1) state.SkipWithError("load");
        handle.GetAllNodes(&nodes);
    }
    TagExporter::Settings settings;
    settings.elements = true;
    settings.format = state.range(0) ? TagExporter::Format::JsonLines : TagExporter::Format::Csv;
    RunExport(state, handle, nodes, settings);
}
BENCHMARK(BM_ExportElementArrays)->ArgName("jsonl")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A NodeSet of 100 objects with 200 variables each.
void BM_ExportNodeSet(benchmark::State& state) {
    static CTagHandleOpcUa handle;
    static std::vector<CTagNode*> nodes;
    if (nodes.empty()) {
        NodeSetShape shape;
        shape.objects = 100;
        shape.variables = 200;
        std::string text = GenerateNodeSet(shape);
        // This handle is loaded through a two-argument LoadBuffer, and the NodeSet is exported
        // with default Settings.
        handle.LoadBuffer(long(text.size()), &text[0]);
        handle.GetAllNodes(&nodes);
    }
    RunExport(state, handle, nodes, TagExporter::Settings());
}
BENCHMARK(BM_ExportNodeSet)->Unit(benchmark::kMillisecond);

} // namespace
