// Tag documents as a host uses them: name lookups over the tag-table list, the memory
// request record of CODESYSCheckMem, and storing a document into a host file and loading
// it back, measured against loading the symbol file itself.
#include "CTagHandleCodesys.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "HostExports.h"
#include "SymbolFileGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Process CPU time (user and system): on a busy machine wall time measures the others.
struct Clock {
    typedef double time_point;
    static double now() {
        timespec ts;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
};

double Seconds(double a, double b) {
    return b - a;
}

// A folder for generated files and garbage copies, removed at exit.
struct Workspace {
    std::string path;
    Workspace() {
        char pattern[] = "/tmp/tagsymbols-docbench-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~Workspace() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::wstring W(const std::string& name = "") const {
        return std::filesystem::path(name.empty() ? path : path + "/" + name).wstring();
    }
    std::string Write(const std::string& name, const std::string& text) const {
        std::string file = path + "/" + name;
        FILE* f = std::fopen(file.c_str(), "wb");
        if (f) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        return file;
    }
};

Workspace& Space() {
    static Workspace w;
    return w;
}

std::string Symbols(int variables, int programs, bool plain) {
    SymbolFileShape shape;
    shape.variables = variables;
    shape.programs = programs;
    if (plain) shape.structEvery = shape.arrayEvery = shape.commentEvery = 0;
    return GenerateSymbolFile(shape);
}

// Ten tag tables of 10,000 tags; table k names its programs "T<k>PRG_<n>".
void FillTagTables() {
    static bool done = false;
    if (done) return;
    done = true;
    KezTagClearAll();
    const std::string base = Symbols(10000, 10, true);
    for (int k = 0; k < 10; ++k) {
        std::string text = base;
        const std::string from = "\"PRG_", to = "\"T" + std::to_string(k) + "PRG_";
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        std::string file = Space().Write("table" + std::to_string(k) + ".xml", text);
        auto* doc = new CodesysDocument;
        if (doc->LoadFile(std::filesystem::path(file).wstring(), Space().W(), 1) != 1) std::abort();
        doc->m_KeyName = L"table";
        doc->m_KeyNumber = k;
        PushAndReplaceKEZTagDoc(doc);
    }
}

// References of table k: program p, variable v, rotating over a spread of them.
std::vector<std::string> References(const char* format, int count) {
    std::mt19937 rng(7);
    std::vector<std::string> refs;
    char buf[128];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, format, int(rng() % 10), int(rng() % 1000));
        refs.push_back(buf);
    }
    return refs;
}

void BM_KezTagLookupHitInLastTable(benchmark::State& state) {
    FillTagTables();
    const std::vector<std::string> refs = References("Application.T9PRG_%d.var_%d", 1024);
    size_t i = 0;
    CodesysDocument* doc = nullptr;
    int bit = 0;
    unsigned char exact = 1;
    for (auto _ : state) {
        CTagNode* n = KezTagLookupTagName(refs[i++ & 1023], &doc, &bit, &exact);
        if (!n) state.SkipWithError("not found");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_KezTagLookupHitInLastTable)->Unit(benchmark::kMicrosecond);

void BM_KezTagLookupMissWithStarredRetry(benchmark::State& state) {
    FillTagTables();
    const std::vector<std::string> refs = References("Application.X}%d.var_%d", 1024);
    size_t i = 0;
    unsigned char exact = 1;
    for (auto _ : state) {
        CTagNode* n = KezTagLookupTagName(refs[i++ & 1023], nullptr, nullptr, &exact);
        if (n) state.SkipWithError("found");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_KezTagLookupMissWithStarredRetry)->Unit(benchmark::kMicrosecond);

void BM_CheckMem(benchmark::State& state) {
    static bool loaded = false;
    if (!loaded) {
        std::string file = Space().Write("check.xml", Symbols(100000, 100, false));
        if (GetCodesysDoc()->LoadFile(std::filesystem::path(file).wstring(), Space().W(), 0) != 1)
            std::abort();
        loaded = true;
    }
    std::mt19937 rng(11);
    std::vector<std::string> refs;
    char buf[128];
    for (int i = 0; i < 1024; ++i) {
        // Elementary variables (the generator makes every 8th a structure and every 20th
        // an array); every fourth reference names bit 3 of an INT or DINT (v % 5 is 1, 2).
        int v = int(rng() % 100) * 10 + (i % 4 == 0 ? 1 + int(rng() % 2) : int(rng() % 5));
        if (v % 8 == 7) v -= 5; // the same elementary type, not a structure
        std::snprintf(buf, sizeof buf, "CODESYS@Application.PRG_%d.var_%d%s", int(rng() % 100), v,
                      i % 4 == 0 ? ".3" : "");
        refs.push_back(buf);
    }
    unsigned char packet[CheckMemPacketRoom];
    unsigned char length = 0;
    size_t i = 0, built = 0;
    for (auto _ : state) {
        built += size_t(CODESYSCheckMem(refs[i++ & 1023].c_str(), packet, &length, 1));
        benchmark::DoNotOptimize(packet);
    }
    state.counters["built_share"] = double(built) / double(state.iterations());
}
BENCHMARK(BM_CheckMem)->Unit(benchmark::kMicrosecond);

// Save into a host file and LoadFromBuffer of what the host read back, against LoadXml of
// the symbol file: the copies and the CRC must stay small beside the load itself. Times
// are the process's CPU time (file writes and reads included).
void BM_SaveAndReloadVersusLoadXml(benchmark::State& state) {
    const std::string text = Symbols(int(state.range(0)), 50, false);
    const std::string file = Space().Write("store.xml", text);
    const std::wstring fileW = std::filesystem::path(file).wstring();
    const std::string hostFile = Space().path + "/host.bin";
    CodesysDocument doc;
    if (doc.LoadFile(fileW, Space().W(), 0) != 1) std::abort();
    double loadXml = 0, store = 0;
    std::vector<char> host(text.size() + 64);
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            CTagHandleCodesys h;
            if (h.LoadXml(fileW.c_str(), 0) != 1) state.SkipWithError("load failed");
        }
        auto t1 = Clock::now();
        FILE* f = std::fopen(hostFile.c_str(), "wb");
        char prefix[] = "DOC ";
        doc.Save(f, prefix);
        std::fclose(f);
        auto t2 = Clock::now();
        // The host reads its file and parses the header (not counted).
        f = std::fopen(hostFile.c_str(), "rb");
        size_t n = std::fread(host.data(), 1, host.size(), f);
        std::fclose(f);
        char* cursor = std::strchr(host.data(), '\n') + 1;
        int length = std::atoi(std::strstr(host.data(), "size=") + 5);
        auto t3 = Clock::now();
        CodesysDocument back;
        if (back.LoadFromBuffer(&cursor, length, host.data() + n, Space().W(), 0) != 1)
            state.SkipWithError("reload failed");
        auto t4 = Clock::now();
        back.Clear();
        for (const auto& e : std::filesystem::directory_iterator(Space().path))
            if (e.path().filename().string().rfind("Cod", 0) == 0 &&
                e.path().wstring() != doc.m_GarbageFile)
                std::filesystem::remove(e.path());
        loadXml += Seconds(t0, t1);
        store += Seconds(t1, t2) + Seconds(t3, t4);
        state.SetIterationTime(Seconds(t1, t2) + Seconds(t3, t4));
    }
    double n = double(state.iterations());
    state.counters["loadxml_ms"] = loadXml / n * 1e3;
    state.counters["save_reload_ms"] = store / n * 1e3;
    state.counters["ratio"] = store / loadXml;
    state.counters["mbytes"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_SaveAndReloadVersusLoadXml)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
