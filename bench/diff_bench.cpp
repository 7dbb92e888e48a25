// tagtool diff and check: two loaded 100,000-variable symbol configurations that differ
// in about 1% of their rows, compared against exporting both; and 10,000 references
// (1% misspelled, with suggestions) checked against one of them.
#include "CTagHandleCodesys.h"
#include "CheckCommand.h"
#include "ExportTable.h"
#include "JsonWriter.h"
#include "TagCheck.h"
#include "TagDiff.h"
#include "TagExporter.h"
#include "ToolBenchInputs.h"
#include "ToolOptions.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string& OldFile() {
    return HundredThousandVariables();
}

// The old file with every 100th variable changed in turn: retyped, renamed by two
// letters, replaced by another variable, or renamed beyond recognition.
const std::string& NewFile() {
    static const std::string text = [] {
        const std::string& old = OldFile();
        std::string out;
        out.reserve(old.size() + 4096);
        size_t at = 0;
        int variable = 0;
        const std::string mark = "<Node name=\"var_";
        for (size_t found; (found = old.find(mark, at)) != std::string::npos;) {
            const size_t end = old.find('\n', found);
            out.append(old, at, found - at);
            std::string line = old.substr(found, end - found);
            at = end;
            if (variable++ % 100 != 0) {
                out += line;
                continue;
            }
            switch (variable / 100 % 4) {
            case 0:
                if (line.find("\"T_INT\"") != std::string::npos)
                    line.replace(line.find("\"T_INT\""), 7, "\"T_DINT\"");
                else
                    line.replace(line.find("type=\""), 6, "type=\"T_REAL\" x=\"");
                break;
            case 1: {
                const size_t quote = line.find('"', line.find("var_"));
                line.insert(quote, "_x");
                break;
            }
            case 2:
                // Replaced by another variable (one with a comment is renamed instead:
                // its comment and end tag follow on lines of their own).
                if (line.compare(line.size() - 2, 2, "/>") == 0)
                    line = "<Node name=\"added_" + std::to_string(variable) +
                           "\" type=\"T_INT\" access=\"ReadWrite\" />";
                else
                    line.replace(line.find("var_"), 4, "added_");
                break;
            default: // a new name, far from the old one
                line.replace(line.find("var_"), 4, "signal_");
                break;
            }
            out += line;
        }
        out.append(old, at, std::string::npos);
        return out;
    }();
    return text;
}

struct Loaded {
    CTagHandleCodesys handle;
    std::vector<CTagNode*> nodes;
};

std::unique_ptr<Loaded> Load(const std::string& text) {
    std::unique_ptr<Loaded> loaded(new Loaded);
    std::string copy = text;
    loaded->handle.LoadBuffer(long(copy.size()), &copy[0], 0);
    loaded->handle.GetAllNodes(&loaded->nodes);
    return loaded;
}

Loaded& Old() {
    static std::unique_ptr<Loaded> loaded = Load(OldFile());
    return *loaded;
}

Loaded& New() {
    static std::unique_ptr<Loaded> loaded = Load(NewFile());
    return *loaded;
}

// What the diff is measured against: both sources exported as CSV.
void BM_ExportBoth(benchmark::State& state) {
    TagExporter::Settings settings;
    TagExporter a(Old().handle, settings), b(New().handle, settings);
    CountingSink sink;
    for (auto _ : state) {
        a.Write(Old().nodes, sink);
        b.Write(New().nodes, sink);
    }
    state.counters["rows"] = double(a.RowsWritten() + b.RowsWritten());
}
BENCHMARK(BM_ExportBoth)->Unit(benchmark::kMillisecond);

// The diff after the loads: both exports read back, compared, renames searched.
void BM_Diff(benchmark::State& state) {
    ExportTable a, b;
    TagDiff diff;
    for (auto _ : state) {
        a.Fill(Old().handle, Old().nodes, false, false, 0);
        b.Fill(New().handle, New().nodes, false, false, 0);
        diff.Compare(a, b, TagDiff::Identity::None);
    }
    state.counters["rows"] = double(a.Rows() + b.Rows());
    state.counters["differences"] = double(diff.Differences().size());
    state.counters["renamed"] = double(diff.Count(TagDiff::Change::Renamed));
    state.counters["changed"] = double(diff.Count(TagDiff::Change::Changed));
}
BENCHMARK(BM_Diff)->Unit(benchmark::kMillisecond);

// 10,000 references of the old file's rows, every 100th with a letter dropped from its
// last name, checked with 3 suggestions and written as the text answer.
void BM_Check10000(benchmark::State& state) {
    Loaded& loaded = Old();
    ExportTable rows;
    rows.Fill(loaded.handle, loaded.nodes, false, false, 0);
    std::vector<CheckCommand::Ref> refs;
    const size_t step = rows.Rows() / 10000;
    for (size_t i = 0; refs.size() < 10000; i += step) {
        std::string ref(rows.Reference(i % rows.Rows()));
        if (refs.size() % 100 == 99) ref.erase(ref.rfind('.') + 2, 1);
        refs.push_back({ref, static_cast<int>(refs.size()) + 1});
    }
    ToolOptions options;
    size_t missing = 0;
    for (auto _ : state) {
        TagCheck check(loaded.handle);
        std::string text;
        JsonWriter json;
        missing = CheckCommand::Answer(loaded.handle, check, refs, options, text, json);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["missing"] = double(missing);
}
BENCHMARK(BM_Check10000)->Unit(benchmark::kMillisecond);

} // namespace
