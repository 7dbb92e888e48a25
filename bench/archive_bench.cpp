// Cost of importing a project archive against loading its symbol file directly: the
// archive holds the index and the 100,000-variable symbol file; the import unpacks it in
// process, reads the index, loads the file through LoadFile and removes the folder.
#include "ArchiveBuilder.h"
#include "ArchiveUnpacker.h"
#include "CodesysDocument.h"
#include "SymbolFileGenerator.h"
#include "VZProjectImport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::wstring W(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// The plain symbol file and the project whose archive holds it, made once.
struct Fixture {
    testsupport::ScratchDir dir;
    std::string xml = dir / "Line.PLC.Application.xml";
    std::string project = dir / "Line.project";
    std::string garbage = dir / "garbage";
    size_t bytes = 0;
    bool ok = false;

    Fixture() {
        SymbolFileShape shape;
        shape.variables = 100000;
        shape.programs = 50;
        std::string text = GenerateSymbolFile(shape);
        bytes = text.size();
        std::ofstream(xml, std::ios::binary) << text;
        std::ofstream(project) << "project";
        std::filesystem::create_directory(garbage);
        std::string index = "{\"TagSharingFileVersion\":\"1.0.0\",\"Controllers\":[{\"Name\":"
                            "\"PLC\",\"ActiveApplication\":\"g-1\",\"Applications\":[{"
                            "\"ObjectGuid\":\"g-1\",\"Name\":\"Application\",\"DeviceGuid\":"
                            "\"d-1\",\"SymbolConfiguration\":{\"FileName\":"
                            "\"Line.PLC.Application.xml\"}}]}]}";
        ok = testsupport::Write7z(
            dir / "Line.tgs", {{"Project.json", index}, {"g-1/Line.PLC.Application.xml", text}});
    }
};

Fixture& Files() {
    static Fixture f;
    return f;
}

// LoadFile of the plain XML and the whole import of the project, in one run.
void BM_ImportVersusLoadFile(benchmark::State& state) {
    Fixture& f = Files();
    if (!f.ok) {
        state.SkipWithError("fixture");
        return;
    }
    double load = 0, import = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            CodesysDocument doc;
            if (doc.LoadFile(W(f.xml), W(f.garbage), 0) != 1) state.SkipWithError("load");
        }
        auto t1 = Clock::now();
        {
            CodesysDocument doc;
            if (doc.LoadVZProjectFile(W(f.project), W(f.garbage), nullptr) != 1)
                state.SkipWithError("import");
        }
        auto t2 = Clock::now();
        load += Seconds(t0, t1);
        import += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t1, t2));
    }
    double n = double(state.iterations());
    state.counters["loadfile_ms"] = load / n * 1e3;
    state.counters["import_ms"] = import / n * 1e3;
    state.counters["import_per_loadfile"] = import / load;
    state.counters["xml_MB"] = double(f.bytes) / 1e6;
}
BENCHMARK(BM_ImportVersusLoadFile)->UseManualTime()->Unit(benchmark::kMillisecond);

// The unpack alone: a fresh temporary folder, the archive unpacked into it, removed.
void BM_Unpack(benchmark::State& state) {
    Fixture& f = Files();
    for (auto _ : state) {
        wchar_t temp[VZPathRoom];
        if (!CreateVZTempFolder(temp, VZPathRoom)) state.SkipWithError("folder");
        std::wstring wide = temp;
        if (ArchiveUnpacker::Unpack(f.dir / "Line.tgs", std::string(wide.begin(), wide.end())) != 1)
            state.SkipWithError("unpack");
        RemoveVZTempFolder(temp);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);

} // namespace
