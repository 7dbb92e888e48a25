// Tag tree costs: building a 1,000,000-node tree through an arena of tag-source blocks,
// walking it, composing full names of deep nodes, and sorting a long sibling list.
#include "CTagNode.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int TreeNodes = 1000000;
constexpr int TreeDepth = 10;
constexpr unsigned BlockSize = 204800; // the arena blocks of a tag source

struct Tree {
    CTagLib::FlatMem* arena = nullptr;
    CTagNode* root = nullptr;
    std::vector<CTagNode*> deepest; // nodes at the last level
    int nodes = 0;

    Tree() = default;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() {
        delete root;
        CTagLib::FlatMemRelease(arena);
    }
};

// Names of about 12 characters: "Variable_" and the position in the sibling list,
// made before the timing starts.
std::vector<std::wstring> MakeNames(int count) {
    std::vector<std::wstring> names;
    wchar_t name[16];
    for (int i = 0; i < count; ++i) {
        swprintf(name, 16, L"Variable_%03d", i);
        names.push_back(name);
    }
    return names;
}

// Builds TreeNodes nodes depth first, fanout children per node, TreeDepth levels.
// compare < 0: each sibling is added after the previous one (no duplicate check);
// otherwise through the parent, so every add checks all earlier siblings.
void Build(Tree& t, int compare, int fanout, const std::vector<std::wstring>& names) {
    t.arena = CTagLib::FlatMemInit(BlockSize);
    t.root = new CTagNode(t.arena);
    CTagNode::NodeOp op{compare, nullptr, 0, 0, 0, 0};
    t.root->AddNext(L"Application", 0, &op);
    t.nodes = 1;
    struct Frame {
        CTagNode* parent;
        CTagNode* last;
        int next;
    };
    std::vector<Frame> stack{{t.root, nullptr, 0}};
    while (!stack.empty() && t.nodes < TreeNodes) {
        Frame& f = stack.back();
        if (f.next == fanout) {
            stack.pop_back();
            continue;
        }
        const wchar_t* name = names[f.next++].c_str();
        CTagNode* node = (compare < 0 && f.last) ? f.last->AddNext(name, 0, &op)
                                                 : f.parent->AddChild(name, 0, &op);
        f.last = node;
        ++t.nodes;
        if (int(stack.size()) < TreeDepth)
            stack.push_back({node, nullptr, 0});
        else
            t.deepest.push_back(node);
    }
}

void BM_BuildTree(benchmark::State& state) {
    int compare = int(state.range(0)), fanout = int(state.range(1));
    double seconds = 0, bytes = 0, arenaBytes = 0;
    std::vector<std::wstring> names = MakeNames(fanout);
    for (auto _ : state) {
        Tree* t = new Tree;
        size_t before = mallinfo2().uordblks;
        auto start = std::chrono::steady_clock::now();
        Build(*t, compare, fanout, names);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // everything the tree holds: node objects, arena blocks with the payloads
        bytes = double(mallinfo2().uordblks - before) -
                double(t->deepest.capacity() * sizeof(CTagNode*));
        arenaBytes = double(t->arena->used);
        state.PauseTiming();
        delete t;
        state.ResumeTiming();
    }
    double nodes = double(TreeNodes) * double(state.iterations());
    state.counters["ns_per_node"] = seconds * 1e9 / nodes;
    state.counters["bytes_per_node"] = bytes / TreeNodes;
    state.counters["payload_bytes_per_node"] = arenaBytes / TreeNodes;
}
BENCHMARK(BM_BuildTree)
    ->ArgNames({"compare", "fanout"})
    ->Args({-1, 4})
    ->Args({0, 4})
    ->Args({0, 32})
    ->Args({1, 32})
    ->Unit(benchmark::kMillisecond);

Tree& SharedTree() {
    static Tree tree;
    if (!tree.root) Build(tree, -1, 4, MakeNames(4));
    return tree;
}

int CountNode(void* ctx, const CTagNode::ParaTravelTree*) {
    ++*static_cast<long*>(ctx);
    return 1;
}

void BM_WalkTree(benchmark::State& state) {
    Tree& t = SharedTree();
    long visited = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int count = t.root->DoTravelTree(&visited, CountNode, 0, 0);
        benchmark::DoNotOptimize(count);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["ns_per_node"] = seconds * 1e9 / (double(t.nodes) * double(state.iterations()));
}
BENCHMARK(BM_WalkTree)->Unit(benchmark::kMillisecond);

void BM_ResolvedTextDeep(benchmark::State& state) {
    Tree& t = SharedTree();
    wchar_t buf[CTagNode::NameRoom + 1];
    size_t i = 0;
    for (auto _ : state) {
        CTagNode* node = t.deepest[i++ % t.deepest.size()];
        int len = 0;
        benchmark::DoNotOptimize(node->GetResolvedText(1, &len, buf, CTagNode::NameRoom, 0, 0));
    }
}
BENCHMARK(BM_ResolvedTextDeep);

// Sorts 100,000 siblings: random names (range 0) or a list already in order (range 1).
void BM_SortSiblings(benchmark::State& state) {
    constexpr int Count = 100000;
    bool presorted = state.range(0) != 0;
    std::vector<CTagNode*> nodes;
    std::mt19937 rng(42);
    wchar_t name[24];
    for (int i = 0; i < Count; ++i) {
        swprintf(name, 24, L"Tag_%08u", presorted ? unsigned(i) : unsigned(rng()));
        nodes.push_back(new CTagNode(name, 0, 0, nullptr, 0, nullptr));
    }
    CTagNode* first = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < Count; ++i)
            nodes[i]->SetNext(i + 1 < Count ? nodes[i + 1] : nullptr);
        state.ResumeTiming();
        first = nodes[0]->Sort(1, 0);
        benchmark::DoNotOptimize(first);
    }
    for (CTagNode* n : nodes)
        n->SetNext(nullptr);
    for (CTagNode* n : nodes)
        delete n;
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_SortSiblings)->ArgName("presorted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
