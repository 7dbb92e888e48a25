// Lookup, offset, resolution and filter costs on a handle of about 100,000 tags.
//
// Tree: 10 programs Prg0..Prg9, each with `siblings` variables. Every 100th variable is a
// structure st<i> holding arr[0..9] of a structure {x : DInt, y : Real, sub {a, b : Bool}};
// the others are v<i> : Int. With 10,000 siblings the tree holds 106,000 nodes; with 100
// siblings 1,060. References name late siblings (the worst case for a sibling walk).
#include "PlantHandle.h"
#include "TreeBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using testsupport::AddTag;
using testsupport::TestHandle;

namespace {

const int Programs = 10;

using benchplant::BuildPlant;

TestHandle& Plant(int siblings) {
    static std::map<int, std::unique_ptr<TestHandle>> plants;
    auto& h = plants[siblings];
    if (!h) h = BuildPlant(siblings);
    return *h;
}

// References `depth` levels deep into the last quarter of the siblings; `miss` ones
// name something absent at the last level (or a subscript out of bounds).
std::vector<std::wstring> References(int siblings, int depth, bool miss) {
    std::mt19937 rng(42);
    std::vector<std::wstring> refs;
    for (int i = 0; i < 64; ++i) {
        const int p = int(rng() % Programs);
        const int structs = siblings / 100;
        const int st = 100 * (structs - 1 - int(rng() % std::max(1, structs / 4)));
        const int v = siblings - 1 - int(rng() % (siblings / 4)) / 100 * 100 - 1;
        std::wstring ref = L"Prg" + std::to_wstring(p);
        const std::wstring elem = L"[" + std::to_wstring(rng() % 10) + L"]";
        switch (depth) {
        case 2:
            ref += miss ? L".v" + std::to_wstring(siblings + 7) : L".v" + std::to_wstring(v);
            break;
        case 3:
            ref += L".st" + std::to_wstring(st) + (miss ? L".arr[10]" : L".arr" + elem);
            break;
        case 4:
            ref += L".st" + std::to_wstring(st) + L".arr" + elem + (miss ? L".z" : L".x");
            break;
        default:
            ref += L".st" + std::to_wstring(st) + L".arr" + elem + (miss ? L".sub.c" : L".sub.a");
            break;
        }
        refs.push_back(ref);
    }
    return refs;
}

void Lookup(benchmark::State& state, bool miss) {
    const int depth = int(state.range(0)), siblings = int(state.range(1));
    TestHandle& h = Plant(siblings);
    const auto refs = References(siblings, depth, miss);
    for (const auto& r : refs) // every reference answers as expected (and the index exists)
        if ((h.LookupTagAddress(r.c_str(), nullptr, nullptr, 0) == nullptr) != miss)
            state.SkipWithError("unexpected lookup answer");
    size_t i = 0;
    for (auto _ : state) {
        int nameLen, bit;
        benchmark::DoNotOptimize(h.LookupTagAddress(refs[i++ & 63].c_str(), &nameLen, &bit, 0));
    }
}

void BM_LookupHit(benchmark::State& state) {
    Lookup(state, false);
}
void BM_LookupMiss(benchmark::State& state) {
    Lookup(state, true);
}
BENCHMARK(BM_LookupHit)->ArgsProduct({{2, 3, 4, 5}, {100, 10000}});
BENCHMARK(BM_LookupMiss)->ArgsProduct({{2, 3, 4, 5}, {100, 10000}});

// The plain walk that the index replaces, for comparison.
void BM_SearchByWalk(benchmark::State& state) {
    const int siblings = int(state.range(0));
    TestHandle& h = Plant(siblings);
    const auto refs = References(siblings, 4, false);
    std::vector<CTagDefinition::KeyInfo*> keys;
    for (const auto& r : refs)
        keys.push_back(CTagNode::ParseSearchKey(r.c_str(), 0, 1, 0, L'.'));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(h.SearchByWalk(keys[i++ & 63], 0));
    for (auto* k : keys)
        free(k);
}
BENCHMARK(BM_SearchByWalk)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// First search after the tree changed: the index is rebuilt over the whole tree.
void BM_IndexRebuild(benchmark::State& state) {
    TestHandle& h = Plant(int(state.range(0)));
    for (auto _ : state) {
        h.InvalidateIndex();
        benchmark::DoNotOptimize(h.LookupTagAddress(L"Prg9.v99", nullptr, nullptr, 0));
    }
}
BENCHMARK(BM_IndexRebuild)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GetTagOffsetAddress(benchmark::State& state) {
    const int siblings = int(state.range(0));
    TestHandle& h = Plant(siblings);
    auto refs = References(siblings, 4, false);
    for (auto& r : refs)
        r = L"3@" + r;
    wchar_t out[257];
    size_t i = 0;
    for (auto _ : state) {
        int result = 0;
        benchmark::DoNotOptimize(
            h.GetTagOffsetAddress(refs[i++ & 63].c_str(), 1, 1, &result, out, 256));
    }
}
BENCHMARK(BM_GetTagOffsetAddress)->Arg(100)->Arg(10000);

void BM_GetResolvedText(benchmark::State& state) {
    TestHandle& h = Plant(10000);
    std::vector<CTagNode*> nodes;
    for (const auto& r : References(10000, 5, false))
        nodes.push_back(h.LookupTagAddress(r.c_str(), nullptr, nullptr, 1));
    wchar_t out[257];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(h.GetResolvedText(nodes[i++ & 63], 1, nullptr, out, 256, 0, 0));
}
BENCHMARK(BM_GetResolvedText);

void BM_FilterName(benchmark::State& state, const wchar_t* filter) {
    TestHandle& h = Plant(10000);
    std::vector<CTagNode*> out(h.Size());
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = h.FilterName(filter, out.data(), 0));
    state.counters["nodes"] = double(h.Size());
    state.counters["matches"] = n;
}
BENCHMARK_CAPTURE(BM_FilterName, few_matches, L"v9999")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterName, many_matches, L"sub")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterName, two_keys, L"prg*.*9")->Unit(benchmark::kMillisecond);

} // namespace
