// Arena allocation against malloc for node-payload sizes (a name of 8..40 wide
// characters plus fixed fields, some with a dimension block or a tag record).
#include "CTagLib.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

const unsigned kSizes[] = {56, 88, 120, 72, 200, 64, 152, 96};
const int kPerRound = 10000;

void BM_FlatMemAlloc(benchmark::State& state) {
    CTagLib::FlatMem* arena = CTagLib::FlatMemInit(204800);
    for (auto _ : state) {
        for (int i = 0; i < kPerRound; ++i)
            benchmark::DoNotOptimize(CTagLib::FlatMemAlloc(arena, kSizes[i & 7]));
        state.PauseTiming();
        CTagLib::FlatMemClear(arena);
        state.ResumeTiming();
    }
    CTagLib::FlatMemRelease(arena);
    state.SetItemsProcessed(state.iterations() * kPerRound);
}
BENCHMARK(BM_FlatMemAlloc);

// Including the release of everything, which the arena does in one step.
void BM_FlatMemAllocAndClear(benchmark::State& state) {
    CTagLib::FlatMem* arena = CTagLib::FlatMemInit(204800);
    for (auto _ : state) {
        for (int i = 0; i < kPerRound; ++i)
            benchmark::DoNotOptimize(CTagLib::FlatMemAlloc(arena, kSizes[i & 7]));
        CTagLib::FlatMemClear(arena);
    }
    CTagLib::FlatMemRelease(arena);
    state.SetItemsProcessed(state.iterations() * kPerRound);
}
BENCHMARK(BM_FlatMemAllocAndClear);

void BM_MallocAndFree(benchmark::State& state) {
    std::vector<void*> blocks(kPerRound);
    for (auto _ : state) {
        for (int i = 0; i < kPerRound; ++i)
            benchmark::DoNotOptimize(blocks[i] = std::malloc(kSizes[i & 7]));
        for (void* p : blocks)
            std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kPerRound);
}
BENCHMARK(BM_MallocAndFree);

} // namespace
