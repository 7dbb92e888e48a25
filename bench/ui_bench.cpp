// Tag tree window costs on a handle of about 100,000 tags, offscreen: a full listing, a
// filtered listing that keeps 1% of the tags, the first expansion of a node with 10,000
// children, and one screen repaint while scrolling.
//
// Tree: 10 programs Prg0..Prg9 with 10,000 variables each (every 100th a structure
// st<i> holding arr[0..9] of {x, y, sub {a, b}}, the others v<i> : Int), and a program
// Big whose folder Big.hold.list (level 2) holds 10,000 tags c<i> (level 3, shown only
// when the folder is first expanded).
#include "CTagTreeWnd.h"
#include "PlantHandle.h"
#include "TreeBuilder.h"
#include "WindowStyle.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

using testsupport::AddTag;
using testsupport::TestHandle;

namespace {

const int Programs = 10;
const int Variables = 10000;
const int BigChildren = 10000;

std::unique_ptr<TestHandle> BuildPlant() {
    auto h = benchplant::BuildPlant(Variables, Programs);
    CTagNode* lastProgram = h->GetRoot();
    while (lastProgram->GetNext())
        lastProgram = lastProgram->GetNext();
    CTagNode* big = AddTag(*h, nullptr, L"Big", -1, 0, nullptr, nullptr, 0, 0, lastProgram);
    CTagNode* list = AddTag(*h, AddTag(*h, big, L"hold", -1), L"list", -1);
    CTagNode* last = nullptr;
    for (int c = 0; c < BigChildren; ++c)
        last =
            AddTag(*h, list, L"c" + std::to_wstring(c), TAG_INT, 0, nullptr, nullptr, 0, 0, last);
    h->UpdateSize();
    return h;
}

TestHandle& Plant() {
    static std::unique_ptr<TestHandle> plant = BuildPlant();
    return *plant;
}

// A shown tree window over the plant (800 x 600, about 30 rows per screen).
struct Window {
    QWidget top;
    CTagTreeWnd wnd;
    Window() {
        top.resize(800, 600);
        wnd.Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 800, 600), &top, 1);
        wnd.m_TreeCtrl.InsertColumn(0, L"Name", LVCFMT_LEFT, 320);
        wnd.m_TreeCtrl.InsertColumn(1, L"Type", LVCFMT_LEFT, 150);
        wnd.m_TreeCtrl.InsertColumn(2, L"Address", LVCFMT_LEFT, 150);
        wnd.m_Handles.push_back({nullptr, &Plant()});
        top.show();
        QCoreApplication::processEvents();
    }
    int List() {
        wnd.m_bDirty = 1;
        return wnd.UpdateTree(2);
    }
    // Lays out and paints what is on screen now (what the user waits for).
    void Paint() { wnd.m_TreeCtrl.GetTreeCtrl().viewport()->repaint(); }
};

void BM_UpdateTreeFull(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        w.List();
        w.Paint();
    }
    const CCustomTreeChildCtrlFast& tree = w.wnd.m_TreeCtrl.GetTreeCtrl();
    state.counters["rows"] = double(tree.GetCount());
    state.counters["nodes"] = double(w.wnd.m_Count);
    // Item records and copied texts in the control's arena, per inserted row.
    state.counters["arena_bytes_per_row"] = double(tree.Model().ArenaUsed()) / tree.GetCount();
}
BENCHMARK(BM_UpdateTreeFull)->Unit(benchmark::kMillisecond);

void BM_UpdateTreeFiltered1Percent(benchmark::State& state) {
    Window w;
    w.wnd.SetFilter(L"v99", 0); // v99, v990..v999, v9901..v9999 of every program
    for (auto _ : state) {
        w.List();
        w.Paint();
    }
    state.counters["nodes"] = double(w.wnd.m_Count);
    state.counters["share_pct"] = 100.0 * w.wnd.m_Count / Plant().Size();
}
BENCHMARK(BM_UpdateTreeFiltered1Percent)->Unit(benchmark::kMillisecond);

void BM_FirstExpansion10000Children(benchmark::State& state) {
    Window w;
    CCustomTreeChildCtrlFast& tree = w.wnd.m_TreeCtrl.GetTreeCtrl();
    CTagNode* list = testsupport::FindNode(Plant(), "Big.hold.list");
    for (auto _ : state) {
        state.PauseTiming();
        w.List();
        unsigned index = 0;
        while (w.wnd.m_Nodes[index] != list)
            ++index;
        const QModelIndex at = tree.Model().IndexOf(w.wnd.m_Items[index].Item);
        tree.scrollTo(at);
        w.Paint();
        state.ResumeTiming();
        tree.expand(at); // as the user's click: fills the 10,000 children
        w.Paint();
    }
    state.counters["rows"] = double(tree.GetCount());
}
BENCHMARK(BM_FirstExpansion10000Children)->Unit(benchmark::kMillisecond);

void BM_RepaintWhileScrolling(benchmark::State& state) {
    Window w;
    w.List();
    w.Paint();
    QScrollBar* bar = w.wnd.m_TreeCtrl.GetTreeCtrl().verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value += bar->pageStep();
        if (value > bar->maximum()) value = 0;
        bar->setValue(value);
        w.Paint();
    }
    state.counters["rows_per_screen"] = double(bar->pageStep());
}
BENCHMARK(BM_RepaintWhileScrolling)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
