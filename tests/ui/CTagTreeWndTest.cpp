// The tag tree window over test handles: listing rules, lazy expansion, selection,
// filtering and sorting.
#include "CTagTreeWnd.h"
#include "HandleBuilder.h"
#include "UiTestUtil.h"
#include "WindowStyle.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testsupport::FindNode;
using testsupport::MakeHandle;
using testsupport::TestHandle;

namespace {

// Five levels: P(0) A(1) B(2) C(3) D,E(4), plus short branches and a second top node.
std::unique_ptr<TestHandle> FiveLevels() {
    // Each spec gives a dotted path, a type and an optional address. arr[0..9] is a ten-element
    // array, and P.A.B2 is a leaf at level 2.
    return MakeHandle({"P.A.B.C.D : Int", "P.A.B.C.E : Int", "P.A.B2 : Int addr=%MW4",
                       "P.w : Int addr=%MW2", "P.arr[0..9] : Int addr=%MW10",
                       "Q.y : Bool addr=%MX0.0"});
}

// The fixture creates the window in a 600x400 host with Name, Type and Address columns.
class TagTreeWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(600, 400);
        ASSERT_EQ(1, wnd.Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 600, 400), &host, 100));
        wnd.m_TreeCtrl.InsertColumn(0, L"Name", LVCFMT_LEFT, 250);
        wnd.m_TreeCtrl.InsertColumn(1, L"Type", LVCFMT_LEFT, 100);
        wnd.m_TreeCtrl.InsertColumn(2, L"Address", LVCFMT_LEFT, 100);
    }
    // Show replaces the listing with one handle and an optional document pointer. It sets the
    // dirty flag because UpdateTree returns 0 without rebuilding when the window is not dirty.
    void Show(CTagHandle& handle, void* doc = nullptr) {
        wnd.DeleteSymbols();
        wnd.m_Handles.push_back({doc, &handle});
        wnd.m_bDirty = 1;
        ASSERT_EQ(1, wnd.UpdateTree(2));
    }
    // This is a linear search of the first m_Count listed nodes. It returns ~0u when the node is
    // not listed.
    unsigned IndexOf(CTagNode* node) const {
        for (unsigned i = 0; i < wnd.m_Count; ++i)
            if (wnd.m_Nodes[i] == node) return i;
        return ~0u;
    }
    // m_Items runs parallel to m_Nodes. Item stays null for a listed node whose tree item has not
    // been inserted yet.
    HTREEITEM ItemOf(CTagNode* node) const {
        const unsigned i = IndexOf(node);
        return i < wnd.m_Count ? wnd.m_Items[i].Item : nullptr;
    }
    CCustomTreeChildCtrlFast& Tree() { return wnd.m_TreeCtrl.GetTreeCtrl(); }
    // Collects the column-0 texts of parent's children in sibling order.
    std::vector<std::wstring> Names(HTREEITEM parent) {
        std::vector<std::wstring> names;
        for (HTREEITEM at = Tree().GetChildItem(parent); at; at = Tree().GetNextSiblingItem(at))
            names.push_back(Tree().GetItemText(at, 0));
        return names;
    }

    QWidget host;
    CTagTreeWnd wnd;
};

TEST_F(TagTreeWndTest, NothingToListLeavesTheWindowAlone) {
    // UpdateTree returns 0 in three cases: no handles, nothing dirty, and handles without any
    // node.
    EXPECT_EQ(0, wnd.UpdateTree(2)); // no handles
    auto handle = FiveLevels();
    Show(*handle);
    const unsigned count = wnd.m_Count;
    EXPECT_EQ(0, wnd.UpdateTree(2)); // not dirty
    EXPECT_EQ(count, wnd.m_Count);
    TestHandle empty;
    wnd.DeleteSymbols();
    wnd.m_Handles.push_back({nullptr, &empty});
    wnd.m_bDirty = 1;
    EXPECT_EQ(0, wnd.UpdateTree(2)); // no nodes at all
}

TEST_F(TagTreeWndTest, FullListingOpensLevelsZeroToTwoAndMarksDeeperParents) {
    auto handle = FiveLevels();
    Show(*handle);
    // Every node of the handle is listed in the arrays, even those that have no tree item yet.
    EXPECT_EQ(handle->Size(), wnd.m_Count);
    CTagNode* b = FindNode(*handle, "P.A.B");
    HTREEITEM bItem = ItemOf(b);
    ASSERT_NE(nullptr, bItem);
    // One placeholder, recognised by identity.
    HTREEITEM placeholder = Tree().GetChildItem(bItem);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(CTagTreeWnd::PlaceholderText(), Tree().GetItemText(placeholder, 0));
    EXPECT_EQ(nullptr, Tree().GetNextSiblingItem(placeholder));
    EXPECT_EQ(nullptr, ItemOf(FindNode(*handle, "P.A.B.C")));
    EXPECT_EQ(nullptr, ItemOf(FindNode(*handle, "P.A.B.C.D")));
    EXPECT_EQ(nullptr, Tree().GetChildItem(ItemOf(FindNode(*handle, "P.A.B2")))); // a leaf
    // Levels 0 and 1 are open; the level-2 parent is not.
    EXPECT_TRUE(Tree().GetItemState(ItemOf(FindNode(*handle, "P")), TVIS_EXPANDED));
    EXPECT_TRUE(Tree().GetItemState(ItemOf(FindNode(*handle, "P.A")), TVIS_EXPANDED));
    EXPECT_FALSE(Tree().GetItemState(bItem, TVIS_EXPANDED));
    // Names, types, images and the array's subscripts.
    EXPECT_EQ((std::vector<std::wstring>{L"P", L"Q"}), Names(TVI_ROOT));
    // The array node is named with its first subscript, arr[0].
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"w", L"arr[0]"}),
              Names(ItemOf(FindNode(*handle, "P"))));
    HTREEITEM w = ItemOf(FindNode(*handle, "P.w"));
    // The Type column shows the type in upper case, and the Address column shows the address from
    // the spec.
    EXPECT_EQ(std::wstring(L"INT"), Tree().GetItemText(w, 1));
    EXPECT_EQ(std::wstring(L"%MW2"), Tree().GetItemText(w, 2));
    // Top-level nodes get the root image, inner nodes the branch image and leaves the leaf image.
    EXPECT_EQ(wnd.m_ImgLeaf, Tree().Model().GetItemImage(w));
    EXPECT_EQ(wnd.m_ImgBranch, Tree().Model().GetItemImage(ItemOf(FindNode(*handle, "P.A"))));
    EXPECT_EQ(wnd.m_ImgRoot, Tree().Model().GetItemImage(ItemOf(FindNode(*handle, "P"))));
    // The first node is selected.
    EXPECT_EQ(FindNode(*handle, "P"), wnd.GetSelectedNode());
    uitest::SaveShot(&wnd, QStringLiteral("tagtree_base"));
}

TEST_F(TagTreeWndTest, FirstExpansionReplacesThePlaceholderAndNothingIsInsertedTwice) {
    auto handle = FiveLevels();
    uitest::ModelTestLog log;
    QAbstractItemModelTester tester(&Tree().Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    Show(*handle);
    host.show();
    uitest::Pump();
    HTREEITEM bItem = ItemOf(FindNode(*handle, "P.A.B"));
    const unsigned before = Tree().GetCount();
    // The first expansion removes B's placeholder and inserts C along with C's own placeholder.
    // The count therefore rises by 1: one item out, two in.
    Tree().expand(Tree().Model().IndexOf(bItem)); // the user opens B
    EXPECT_EQ((std::vector<std::wstring>{L"C"}), Names(bItem));
    HTREEITEM cItem = ItemOf(FindNode(*handle, "P.A.B.C"));
    ASSERT_EQ(Tree().GetChildItem(bItem), cItem);
    EXPECT_EQ(CTagTreeWnd::PlaceholderText(), Tree().GetItemText(Tree().GetChildItem(cItem), 0));
    EXPECT_EQ(before + 1, Tree().GetCount()); // placeholder out, C and its placeholder in
    Tree().collapse(Tree().Model().IndexOf(bItem));
    // Expanding B again inserts nothing a second time.
    Tree().expand(Tree().Model().IndexOf(bItem));
    EXPECT_EQ(before + 1, Tree().GetCount());
    Tree().expand(Tree().Model().IndexOf(cItem));
    EXPECT_EQ((std::vector<std::wstring>{L"D", L"E"}), Names(cItem));
    // Each tree item's index equals the position of its node in m_Nodes.
    EXPECT_EQ(IndexOf(FindNode(*handle, "P.A.B.C.E")),
              Tree().GetItemIndex(ItemOf(FindNode(*handle, "P.A.B.C.E"))));
    // An index equal to m_Count lies past the listing, so ExpandTree returns 0.
    EXPECT_EQ(0, wnd.ExpandTree(wnd.m_Count, 0)); // beyond the listing
    // A deep selection and a rebuild keep the model's contract too.
    ASSERT_EQ(1, wnd.SelectItem(FindNode(*handle, "P.A.B.C.E"), 1));
    wnd.SetFilter(L"E", 1);
    ASSERT_EQ(1, wnd.UpdateTree(2));
    EXPECT_TRUE(uitest::ModelTestLog::Messages().isEmpty())
        << uitest::ModelTestLog::Messages().join('\n').toStdString();
}

TEST_F(TagTreeWndTest, SelectingANeverShownDeepNodeInsertsItsAncestorsFromTheTop) {
    auto handle = FiveLevels();
    auto other = MakeHandle({"R.z : Int"});
    // The document pointer passed with the handle is returned by GetSelectedDoc.
    Show(*handle, this);
    host.show();
    QSignalSpy selections(&wnd, &CTagTreeWnd::selChanged);
    CTagNode* d = FindNode(*handle, "P.A.B.C.D");
    // Selecting D, which has never been shown, inserts and expands its ancestors from the top
    // down, then selects D and sends one selChanged.
    ASSERT_EQ(1, wnd.SelectItem(d, 0));
    HTREEITEM dItem = ItemOf(d);
    ASSERT_NE(nullptr, dItem);
    EXPECT_EQ(d, wnd.GetSelectedNode());
    EXPECT_EQ(dItem, Tree().GetSelectedItem());
    EXPECT_EQ(this, wnd.GetSelectedDoc());
    EXPECT_EQ(1, selections.count()); // UM_TAGTREE_SELCHANGED
    EXPECT_TRUE(Tree().GetItemState(ItemOf(FindNode(*handle, "P.A.B.C")), TVIS_EXPANDED));
    EXPECT_EQ((std::vector<std::wstring>{L"D", L"E"}), Names(Tree().GetParentItem(dItem)));
    std::wstring name, type;
    // The name is the full dotted path, and the root name is the top-level node.
    ASSERT_EQ(1, wnd.GetSelectedName(name, type));
    EXPECT_EQ(L"P.A.B.C.D", name);
    EXPECT_EQ(L"INT", type);
    std::string rootName;
    EXPECT_EQ(1, wnd.GetSelectedRootName(rootName));
    EXPECT_EQ("P", rootName);
    EXPECT_EQ(1, wnd.IsTailSelected());
    EXPECT_EQ(1, wnd.IsAccessible());
    // A node from a handle that is not listed here cannot be selected, and neither can nullptr.
    EXPECT_EQ(0, wnd.SelectItem(FindNode(*other, "R.z"), 0)); // not listed here
    EXPECT_EQ(0, wnd.SelectItem(nullptr, 0));
    uitest::Pump();
    uitest::SaveShot(&wnd, QStringLiteral("tagtree_deep_selection"));
}

// Both handles define P.w: as Int in the first and as DInt in the second. A reference that does
// not fit the first source is tried against the next.
TEST_F(TagTreeWndTest, SelectingByReferenceHonoursTheBitRangeAndTriesTheNextSource) {
    auto ints = MakeHandle({"P.w : Int", "P.arr[0..9] : Int"});
    auto dints = MakeHandle({"P.w : DInt"});
    wnd.m_Handles.push_back({nullptr, ints.get()});
    wnd.m_Handles.push_back({nullptr, dints.get()});
    wnd.m_bDirty = 1;
    ASSERT_EQ(1, wnd.UpdateTree(2));
    struct Case {
        const wchar_t* text;
        int result;
        CTagNode* node;
    } cases[] = {
        {L"P.w.3", 1, FindNode(*ints, "P.w")},
        {L"PLC1@P.w", 1, FindNode(*ints, "P.w")},
        {L"P.w.16", 1, FindNode(*dints, "P.w")}, // beyond Int, within DInt
        {L"P.w.32", 0, nullptr},
        {L"P.nothing", 0, nullptr},
        {L"P.w[", 0, nullptr},
        {L"P.arr[4]", 1, FindNode(*ints, "P.arr")},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        EXPECT_EQ(c.result, wnd.SelectItem(text)) << std::string(text.begin(), text.end());
        if (c.result) {
            EXPECT_EQ(c.node, wnd.GetSelectedNode());
        }
    }
    // The reference's subscripts show in the refreshed name.
    EXPECT_EQ(std::wstring(L"arr[4]"), Tree().GetItemText(Tree().GetSelectedItem(), 0));
}

// The array arr[2..9] begins at 2, so its first index and its lower bound are both 2.
TEST_F(TagTreeWndTest, ArrayRangesOfTheSelection) {
    auto handle = MakeHandle({"P.arr[2..9] : Int", "P.m[0..1,0..3] : Int", "P.x : Int"});
    Show(*handle);
    int index[3] = {}, upper[3] = {}, lower[3] = {};
    ASSERT_EQ(1, wnd.SelectItem(FindNode(*handle, "P.x"), 0));
    // A node without array dimensions returns -1.
    EXPECT_EQ(-1, wnd.GetSelectedArrayRange(3, index, upper, lower)); // no dimension block
    ASSERT_EQ(1, wnd.SelectItem(FindNode(*handle, "P.m"), 0));
    // m has two dimensions. With max = 1, only one is reported.
    EXPECT_EQ(2, wnd.GetSelectedArrayRange(3, index, upper, lower));
    EXPECT_EQ(1, wnd.GetSelectedArrayRange(1, index, upper, lower)); // limited by max
    ASSERT_EQ(1, wnd.SelectItem(FindNode(*handle, "P.arr"), 0));
    ASSERT_EQ(1, wnd.GetSelectedArrayRange(3, index, upper, lower));
    EXPECT_EQ(2, index[0]);
    EXPECT_EQ(2, lower[0]);
    EXPECT_EQ(9, upper[0]);
    int wanted[1] = {5};
    // Setting index 5 renames the selected item to arr[5]. The element's bit range is 16, the
    // width of an Int.
    EXPECT_GE(wnd.SetSelectedArrayRange(1, wanted, nullptr, nullptr), 0);
    EXPECT_EQ(std::wstring(L"arr[5]"), Tree().GetItemText(Tree().GetSelectedItem(), 0));
    ASSERT_EQ(1, wnd.GetSelectedArrayRange(3, index, nullptr, nullptr));
    EXPECT_EQ(5, index[0]);
    EXPECT_EQ(16, wnd.GetSelectedBitRange());
}

// With nothing selected, each query returns 0 or nullptr, and even selection by reference fails
// because nothing is listed.
TEST_F(TagTreeWndTest, WithoutSelectionTheQueriesFail) {
    std::wstring name, type;
    int index[3];
    EXPECT_EQ(0, wnd.GetSelectedName(name, type));
    EXPECT_EQ(0, wnd.GetSelectedRootName(name));
    EXPECT_EQ(0, wnd.GetSelectedArrayRange(3, index, index, index));
    EXPECT_EQ(0, wnd.SetSelectedArrayRange(1, index, nullptr, nullptr));
    EXPECT_EQ(0, wnd.GetSelectedBitRange());
    EXPECT_EQ(0, wnd.IsTailSelected());
    EXPECT_EQ(0, wnd.IsAccessible());
    EXPECT_EQ(nullptr, wnd.GetSelectedDoc());
    EXPECT_EQ(0, wnd.SelectItem(L"P.w"));
}

TEST_F(TagTreeWndTest, UnresolvableNameIsReportedAsSuch) {
    // A 300-character member name cannot be resolved into a full name. The name is reported as
    // "<not_resolved>" in both the wide and the narrow overload, while the type is still given.
    const std::string longName(300, 'n');
    auto handle = MakeHandle({("P." + longName + " : Int").c_str()});
    Show(*handle);
    ASSERT_EQ(1, wnd.SelectItem(FindNode(*handle, "P." + longName), 0));
    std::wstring name, type;
    ASSERT_EQ(1, wnd.GetSelectedName(name, type));
    EXPECT_EQ(L"<not_resolved>", name);
    EXPECT_EQ(L"INT", type);
    std::string name8, type8;
    ASSERT_EQ(1, wnd.GetSelectedName(name8, type8));
    EXPECT_EQ("<not_resolved>", name8);
}

TEST_F(TagTreeWndTest, SortToggleFollowsTheAppliedOrder) {
    auto handle = MakeHandle({"b.x : Int", "c.x : Int", "a.x : Int"});
    Show(*handle);
    // Without sorting, the nodes appear in source order.
    EXPECT_EQ((std::vector<std::wstring>{L"b", L"c", L"a"}), Names(TVI_ROOT));
    // Sort(-1, 0) toggles from the applied order, not from the pending request. So a second call
    // before UpdateTree still requests ascending (1).
    wnd.Sort(-1, 0);
    EXPECT_EQ(1, wnd.m_nSortRequest);
    wnd.Sort(-1, 0); // nothing applied yet: still 1
    EXPECT_EQ(1, wnd.m_nSortRequest);
    ASSERT_EQ(1, wnd.UpdateTree(2));
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Names(TVI_ROOT));
    // Once ascending is applied, the toggle requests descending (0).
    wnd.Sort(-1, 0);
    EXPECT_EQ(0, wnd.m_nSortRequest);
    ASSERT_EQ(1, wnd.UpdateTree(2));
    EXPECT_EQ((std::vector<std::wstring>{L"c", L"b", L"a"}), Names(TVI_ROOT));
    // Requesting the order that is already applied leaves nothing to rebuild, so UpdateTree
    // returns 0.
    wnd.Sort(0, 0); // the applied order again: nothing to do
    EXPECT_EQ(0, wnd.UpdateTree(2));
}

TEST_F(TagTreeWndTest, ShownHandlesKeepTheAppliedSortAndTheFilter) {
    auto first = MakeHandle({"b.x : Int", "a.x : Int"});
    Show(*first);
    wnd.Sort(-1, 0);
    ASSERT_EQ(1, wnd.UpdateTree(2)); // ascending applied
    wnd.SetFilter(L"x", 0);
    ASSERT_EQ(1, wnd.UpdateTree(2));
    QSignalSpy listed(&wnd, &CTagTreeWnd::listed);

    // A reloaded source in file order comes up in the order the user picked, filtered.
    auto reloaded = MakeHandle({"d.y : Int", "c.x : Int", "e.x : Int", "f : Int"});
    int doc = 0;
    // The null entry is skipped, so only one handle is kept. The applied ascending sort and the
    // filter "x" carry over: d and f contain no x and drop out, leaving c and e in order. One
    // listed signal is sent.
    ASSERT_EQ(1, wnd.ShowHandles({{&doc, reloaded.get()}, {nullptr, nullptr}}, 2));
    EXPECT_EQ((std::vector<std::wstring>{L"c", L"e"}), Names(TVI_ROOT));
    EXPECT_EQ(1u, wnd.m_Handles.size());
    EXPECT_EQ(&doc, wnd.GetSelectedDoc());
    EXPECT_EQ(1, listed.count());
    // The toggle goes on from the applied order.
    wnd.Sort(-1, 0);
    ASSERT_EQ(1, wnd.UpdateTree(2));
    EXPECT_EQ((std::vector<std::wstring>{L"e", L"c"}), Names(TVI_ROOT));

    // Nothing to show: nothing listed, nothing kept.
    EXPECT_EQ(0, wnd.ShowHandles({}, 2));
    EXPECT_EQ(0u, Tree().GetCount());
    EXPECT_TRUE(wnd.m_Handles.empty());
}

TEST_F(TagTreeWndTest, FilterThatMatchesNothingListsNothingAndClearsTheSelection) {
    auto handle = FiveLevels();
    Show(*handle);
    ASSERT_NE(nullptr, wnd.GetSelectedNode());
    // A filter that matches nothing leaves the arrays and the tree empty and clears the selection
    // in both the window and the tree.
    wnd.SetFilter(L"nomatch", 0);
    ASSERT_EQ(1, wnd.UpdateTree(2));
    EXPECT_EQ(0u, wnd.m_Count);
    EXPECT_EQ(0u, Tree().GetCount());
    EXPECT_EQ(nullptr, wnd.GetSelectedNode());
    EXPECT_EQ(nullptr, Tree().GetSelectedItem());
    // AddSize(false) on the handle follows the listing: 0 here, 5 below.
    EXPECT_EQ(0u, handle->AddSize(false));
    // A matching filter lists the matches with the paths to them, from the same arrays.
    const unsigned capacity = wnd.m_Capacity;
    // The matches are listed together with their ancestors, P, A, B, C and D, in the arrays that
    // already exist, so the capacity does not change.
    wnd.SetFilter(L"D", 1);
    ASSERT_EQ(1, wnd.UpdateTree(2));
    EXPECT_EQ(capacity, wnd.m_Capacity);
    EXPECT_EQ(5u, wnd.m_Count); // P, A, B, C, D
    EXPECT_EQ(5u, handle->AddSize(false));
    wnd.SetFilter(L"D", 1); // unchanged: not dirty
    EXPECT_EQ(0, wnd.UpdateTree(2));
    // DeleteSymbols frees the arrays, so the capacity becomes 0, and it clears the filter and the
    // tree.
    wnd.DeleteSymbols();
    EXPECT_EQ(0u, wnd.m_Capacity);
    EXPECT_TRUE(wnd.m_Filter.empty());
    EXPECT_EQ(0u, Tree().GetCount());
}

TEST_F(TagTreeWndTest, AHandleThatGrewPastTheArraysGetsLargerOnes) {
    auto handle = MakeHandle({"P.x : Int"});
    Show(*handle);
    const unsigned capacity = wnd.m_Capacity;
    // Reloaded in place without DeleteSymbols: far more nodes than the arrays hold.
    CTagNode* p = FindNode(*handle, "P");
    CTagNode* last = FindNode(*handle, "P.x");
    // Adds as many nodes under P as the arrays can hold, each after the previous one, so the
    // handle outgrows the arrays.
    for (unsigned i = 0; i < capacity; ++i)
        last = testsupport::AddTag(*handle, p, L"n" + std::to_wstring(i), TAG_INT, 0, nullptr,
                                   nullptr, 0, 0, last);
    handle->UpdateSize();
    wnd.SetFilter(L"n", 0);
    ASSERT_EQ(1, wnd.UpdateTree(2));
    EXPECT_GT(wnd.m_Capacity, capacity);
    // The filter n lists P plus the capacity new n-nodes, while P.x drops out. With a capacity of
    // C, that is C + 1 nodes, so the arrays must grow.
    EXPECT_EQ(capacity + 1, wnd.m_Count); // P and every n<i>
}

TEST_F(TagTreeWndTest, ScreenshotChecksSeeBlankWindowsAndCutTitles) {
    QWidget blank;
    blank.resize(200, 100);
    blank.show();
    uitest::Pump();
    // Look reports an empty window as blank.
    EXPECT_TRUE(uitest::Look(&blank, "check_blank").Blank());

    auto handle = FiveLevels();
    Show(*handle);
    host.show();
    uitest::Pump();
    uitest::Seen seen = uitest::Look(&host, "check_tree");
    EXPECT_FALSE(seen.Blank());
    // The column titles and row texts are read from the shown tree. Nothing is cut yet.
    EXPECT_EQ((QStringList{"Name", "Type", "Address"}), seen.titles);
    EXPECT_TRUE(seen.rows.contains("P"));
    EXPECT_TRUE(seen.cut.isEmpty());
    // At 12 pixels, the Type title no longer fits and is reported as cut.
    wnd.m_TreeCtrl.GetHeaderCtrl()->resizeSection(1, 12); // "Type" in 12 pixels
    uitest::Pump();
    seen = uitest::Look(&host, "check_cut");
    EXPECT_EQ(QStringList{"column title Type"}, seen.cut);
}

TEST_F(TagTreeWndTest, HeaderClicksAndSelectionsReachTheParent) {
    auto handle = FiveLevels();
    Show(*handle);
    host.show();
    uitest::Pump();
    QSignalSpy headers(&wnd, &CTagTreeWnd::headerItemClicked);
    // Emitting sectionClicked directly makes the window forward it as its own headerItemClicked.
    emit wnd.m_TreeCtrl.GetHeaderCtrl()->sectionClicked(1);
    ASSERT_EQ(1, headers.count());
    EXPECT_EQ(1, headers.at(0).at(0).toInt());
    QSignalSpy selections(&wnd, &CTagTreeWnd::selChanged);
    HTREEITEM w = ItemOf(FindNode(*handle, "P.w"));
    // Changing the current index, as a click or key would, sends one selChanged and sets
    // m_SelIndex to the node's listing index.
    Tree().setCurrentIndex(Tree().Model().IndexOf(w)); // as a click or key would
    ASSERT_EQ(1, selections.count());
    EXPECT_EQ(FindNode(*handle, "P.w"), wnd.GetSelectedNode());
    EXPECT_EQ(IndexOf(FindNode(*handle, "P.w")), wnd.m_SelIndex);
}

} // namespace
