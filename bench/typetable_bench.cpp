/*
 * Times a type table as a loader would use it: declaring thousands of named types and then finding
 * them by name, finding them by name alone, scanning the type list by hand for the same names, and
 * walking one nested structure type. TypeNames builds the names outside the timing. Declare fills
 * a table from them, always starting with an elementary INT. BM_TravelNested builds its own table
 * of nested structures and arrays before walking it through DoTravelType with a counting callback.
 */
#include "CTagHandleType.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

typedef CTagHandleType::VarType VarType;
typedef CTagHandleType::Member Member;

std::vector<std::string> TypeNames(int count) {
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n)
        names.push_back("ST_MotorControl_" + std::to_string(n));
    return names;
}

// count types as a loader declares them: every fourth a structure of three members whose
// types are looked up by name, the others elementary.
void Declare(CTagHandleType& t, const std::vector<std::string>& names) {
    // The INT made here is the type of member "c" in every structure that Declare builds.
    VarType* i = t.NewVarBase("INT", "2", 8, nullptr, "INT", nullptr);
    for (size_t n = 0; n < names.size(); ++n) {
        // Only n = 3, 7, 11, … lands here, so names[n - 1] and names[n - 2] always exist and were
        // declared in the earlier passes, and FindType finds types made moments before.
        if (n % 4 == 3) {
            // Members sit at offsets 0, 2 and 4.
            Member m[3] = {{"a", nullptr, t.FindType(names[n - 1].c_str(), 1), 0},
                           {"b", nullptr, t.FindType(names[n - 2].c_str(), 1), 2},
                           {"c", nullptr, i, 4}};
            t.NewVarStructure(names[n].c_str(), "6", m, 3, nullptr, nullptr);
        } else {
            t.NewVarBase(names[n].c_str(), "2", 8, nullptr, nullptr, nullptr);
        }
    }
}

// Declaring 10,000 types, then looking each up by name.
void BM_DeclareAndFind(benchmark::State& state) {
    const std::vector<std::string> names = TypeNames(int(state.range(0)));
    for (auto _ : state) {
        // A fresh table each iteration, so declaring is timed from empty and not on top of the
        // previous run's types.
        CTagHandleType t;
        Declare(t, names);
        for (const std::string& name : names)
            benchmark::DoNotOptimize(t.FindType(name.c_str(), 1));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeclareAndFind)->Arg(10000)->Unit(benchmark::kMillisecond);

// Lookups alone, through the name index and, for comparison, by a linear search.
void BM_FindType(benchmark::State& state) {
    const std::vector<std::string> names = TypeNames(int(state.range(0)));
    CTagHandleType t;
    Declare(t, names);
    size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.FindType(names[n].c_str(), 1));
        // 7919 and 10000 share no factor, so the index visits all 10,000 names in a scattered
        // order before repeating: 0, 7919, 5838, 3757, …
        n = (n + 7919) % names.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindType)->Arg(10000);

void BM_FindTypeLinear(benchmark::State& state) {
    const std::vector<std::string> names = TypeNames(int(state.range(0)));
    CTagHandleType t;
    Declare(t, names);
    // Returns the table's own list and not a copy, so the scan below walks the same types that
    // FindType searches.
    const std::vector<void*>& list = *t.GetTypeList();
    size_t n = 0;
    for (auto _ : state) {
        const char* name = names[n].c_str();
        VarType* found = nullptr;
        // Stops at the first type whose Name matches, like a lookup that keeps the first
        // declaration.
        for (void* p : list)
            if (strcmp(static_cast<VarType*>(p)->Name, name) == 0) {
                found = static_cast<VarType*>(p);
                break;
            }
        benchmark::DoNotOptimize(found);
        n = (n + 7919) % names.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindTypeLinear)->Arg(10000);

// Walk of a structure with nested arrays of structures: every level has ten elementary
// members and one array of the next level's structure, range(0) levels deep.
void BM_TravelNested(benchmark::State& state) {
    CTagHandleType t;
    VarType* i = t.NewVarBase("INT", "2", 8, nullptr, nullptr, nullptr);
    const int levels = int(state.range(0));
    VarType* below = nullptr;
    static const char* memberNames[] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"};
    // Built from the innermost level out, so S1, made last, is the outermost structure, and
    // S<levels>, made first, has only the ten INT members.
    for (int level = levels; level > 0; --level) {
        std::vector<Member> members;
        for (unsigned k = 0; k < 10; ++k)
            members.push_back({memberNames[k], nullptr, i, 2 * k});
        // Each level holds three arrays of the level below.
        if (below) {
            CTagHandleType::VarTypeArray a = {below, 1, {0}, {9}};
            std::string arrayName = "A" + std::to_string(level);
            VarType* arr = t.NewVarArray(arrayName.c_str(), "0", &a, nullptr, nullptr);
            for (const char* name : {"arr0", "arr1", "arr2"})
                members.push_back({name, "c", arr, 20});
        }
        std::string name = "S" + std::to_string(level);
        below =
            t.NewVarStructure(name.c_str(), "0", members.data(), members.size(), nullptr, nullptr);
    }
    int reports = 0;
    // Counts every report into the int behind ctx.
    auto count = [](void* ctx, const CTagHandleType::ParaTravelType*) {
        ++*static_cast<int*>(ctx);
        return 0;
    };
    for (auto _ : state) {
        reports = t.DoTravelType("var", "S1", &reports, count, nullptr);
        benchmark::DoNotOptimize(reports);
    }
    state.counters["reports"] = reports;
    state.SetItemsProcessed(state.iterations() * reports);
}
BENCHMARK(BM_TravelNested)->Arg(3)->Arg(6);

} // namespace
