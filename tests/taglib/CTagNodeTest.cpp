/*
 * Tests CTagNode, a tree node whose payload block holds a name, an optional block of up to three
 * array bounds, and a handle that is stored as given or, when a size is passed, copied into the
 * block. Nodes live on the heap or in a FlatMem arena. Most tests build small trees with AddChild
 * and AddNext and their array and 8-bit forms, passing a NodeOp that selects the duplicate check
 * and receives whether a node was made. A fixture tree, built once per suite behind static
 * pointers, serves the lookup, text, walk and discovery tests. Sorting is checked against a
 * reference insertion sort and on 100,000-node lists.
 */
#include "CTagNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using NodeOp = CTagNode::NodeOp;
using ParaTravelTree = CTagNode::ParaTravelTree;

// An arena of the size tag sources use, released at scope end.
struct Arena {
    // The arena is declared before the nodes that use it, so C++ destroys those nodes first and
    // the arena last.
    CTagLib::FlatMem* mem = CTagLib::FlatMemInit(204800);
    ~Arena() { CTagLib::FlatMemRelease(mem); }
};

NodeOp Op(int compare, int hasDim = 0) {
    // Builds the NodeOp the Add methods read and write back into. As DuplicateCheckFollowsCompare
    // traces, compare 0 reuses a sibling whose name matches ignoring ASCII case, 1 reuses only an
    // exact match, and -1 always appends.
    return NodeOp{compare, nullptr, 0, 65001, hasDim, -1};
}

std::wstring Name(const CTagNode* node) {
    return node && node->GetNameTextRef() ? node->GetNameTextRef() : L"<none>";
}

// Names of a sibling list, in order.
std::vector<std::wstring> Names(const CTagNode* first) {
    std::vector<std::wstring> out;
    // Follows GetNext only, so it lists one sibling list and never enters children.
    for (const CTagNode* p = first; p; p = p->GetNext())
        out.push_back(Name(p));
    return out;
}

// Appends count nodes below from, each the only child of the one before; the last.
CTagNode* AddChain(CTagNode* from, int count, const wchar_t* name) {
    // Compare -1 skips the duplicate search, so every step makes a new node even though all share
    // one name; from moves down a level each step, so the result lies count levels below the
    // start.
    NodeOp op = Op(-1);
    for (int i = 0; i < count; ++i)
        from = from->AddChild(name, 0, &op);
    return from;
}

// ---- Payload -----------------------------------------------------------------------

TEST(CTagNodePayload, BlockLayoutHoldsNameDimensionAndAlignedCopy) {
    Arena arena;
    struct Record {
        double a;
        int b;
    } record{2.5, 7};
    CTagNode::NodeData* d =
        CTagNode::AllocateData(arena.mem, L"Speed", 0, 1, &record, int(sizeof(record)));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Length, 5);
    EXPECT_STREQ(d->Text, L"Speed");
    // dimension block right after the terminator, zeroed
    ASSERT_EQ(reinterpret_cast<char*>(d->Dimension), reinterpret_cast<char*>(d->Text + 6));
    EXPECT_EQ(d->Dimension->Count, 0);
    EXPECT_EQ(d->Dimension->Upper[0], 0);
    // private copy of the record, 8-byte aligned from the block start
    ASSERT_NE(d->Handle, static_cast<void*>(&record));
    // The copy's offset from the block start is a multiple of 8, so the double inside Record is
    // read at an aligned address.
    EXPECT_EQ((static_cast<char*>(d->Handle) - reinterpret_cast<char*>(d)) % 8, 0);
    // The copy starts at or after the end of the dimension block, so the two never overlap.
    EXPECT_GT(static_cast<char*>(d->Handle), reinterpret_cast<char*>(d->Dimension + 1) - 1);
    // Changing the caller's record after allocation must not reach the node, which shows the
    // handle points at a private copy.
    record.b = 99;
    EXPECT_EQ(static_cast<Record*>(d->Handle)->a, 2.5);
    EXPECT_EQ(static_cast<Record*>(d->Handle)->b, 7);
}

TEST(CTagNodePayload, ParsedSubscriptsSetAllThreeArrays) {
    // Flag -1 asks for the subscripts to be parsed out of the name, leaving "Axis" as the stored
    // text.
    CTagNode node(L"Axis[3,4]", 0, -1, nullptr, 0, nullptr);
    ASSERT_NE(node.GetNodeData(), nullptr);
    EXPECT_STREQ(node.GetNameTextRef(), L"Axis");
    u16 index[3], upper[3], lower[3];
    // The return value is the number of parsed dimensions; [3,4] puts 3 and 4 into index, upper
    // and lower alike, and the unused third index reads 0.
    ASSERT_EQ(node.GetDimension(index, upper, lower), 2);
    EXPECT_EQ(index[0], 3);
    EXPECT_EQ(index[1], 4);
    EXPECT_EQ(index[2], 0);
    EXPECT_EQ(upper[0], 3);
    EXPECT_EQ(lower[1], 4);
}

TEST(CTagNodePayload, FailuresGiveNoPayload) {
    struct Case {
        const wchar_t* name;
        int len;
        int hasDim;
    } cases[] = {
        {nullptr, 0, 0},  // no name
        {L"a[1", 0, -1},  // unclosed subscript list
        {L"a[x]", 0, -1}, // not a number
        {L"a]", 0, -1},   // ']' before '['
        {L"a[1,2,3,4]", 0, -1},
    };
    for (const Case& c : cases) {
        // Each case must leave the node without a payload rather than with a partly parsed name;
        // four subscripts exceed the three slots.
        CTagNode node(c.name, c.len, c.hasDim, nullptr, 0, nullptr);
        EXPECT_EQ(node.GetNodeData(), nullptr) << (c.name ? c.name : L"null");
    }
}

TEST(CTagNodePayload, LengthStopsAtLenOrTerminator) {
    // An explicit length of 3 cuts "Motor" to its first three characters.
    CTagNode cut(L"Motor", 3, 0, nullptr, 0, nullptr);
    EXPECT_STREQ(cut.GetNameTextRef(), L"Mot");
    // a length past the terminator reads no further than the terminator
    CTagNode past(L"ab", 50, 0, nullptr, 0, nullptr);
    EXPECT_EQ(past.GetLength(), 2);
}

TEST(CTagNodePayload, NamesBeyondTheLengthFieldFail) {
    // 0xFFFF characters is the longest name accepted; one character more fails whether the length
    // comes from the terminator or is passed explicitly.
    std::wstring longest(0xFFFF, L'x');
    std::wstring tooLong(0x10000, L'x');
    CTagNode ok(longest.c_str(), 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(ok.GetLength(), 0xFFFF);
    CTagNode bad(tooLong.c_str(), 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(bad.GetNodeData(), nullptr);
    CTagNode badLen(tooLong.c_str(), int(tooLong.size()), 0, nullptr, 0, nullptr);
    EXPECT_EQ(badLen.GetNodeData(), nullptr);
    // larger than an arena block: refused by the arena, not cut
    Arena arena;
    CTagNode big(longest.c_str(), 0, 0, nullptr, 0, arena.mem);
    EXPECT_EQ(big.GetNodeData(), nullptr);
}

TEST(CTagNodePayload, SetNodeReplacesOrKeepsTheOldPayload) {
    CTagNode node(L"old", 0, 0, nullptr, 0, nullptr);
    int tag = 0;
    // A malformed parsed name returns null and leaves the old payload in place.
    EXPECT_EQ(node.SetNode(L"a[", 0, -1, nullptr, 0), nullptr);
    EXPECT_STREQ(node.GetNameTextRef(), L"old");
    // On success SetNode returns the node itself; with size 0 the handle is stored as the pointer,
    // so GetHandle gives back &tag.
    EXPECT_EQ(node.SetNode(L"new", 0, 0, &tag, 0), &node);
    EXPECT_STREQ(node.GetNameTextRef(), L"new");
    EXPECT_EQ(node.GetHandle(), &tag);
    // A null handle with a nonzero size still leaves GetHandle null.
    node.SetHandle(nullptr, 5);
    EXPECT_EQ(node.GetHandle(), nullptr);
}

TEST(CTagNodePayload, EightBitNamesConvertWithTheirCodePage) {
    // The literal is split because \x takes every following hex digit, and 'c' is one, so "\xBCck"
    // would not be the byte 0xBC followed by "ck".
    CTagNode utf8("Dr\xC3\xBC"
                  "ck",
                  0, 0, nullptr, 0, 65001, nullptr);
    EXPECT_STREQ(utf8.GetNameTextRef(), L"Dr\u00FCck");
    CTagNode part("Motor", 3, 0, nullptr, 0, 65001, nullptr);
    EXPECT_STREQ(part.GetNameTextRef(), L"Mot");
    // For 8-bit names 256 bytes are accepted and 257 fail, whether the length comes from the
    // terminator or is passed.
    std::string fits(256, 'a'), tooLong(257, 'a');
    EXPECT_EQ(CTagNode(fits.c_str(), 0, 0, nullptr, 0, 65001, nullptr).GetLength(), 256);
    EXPECT_EQ(CTagNode(tooLong.c_str(), 0, 0, nullptr, 0, 65001, nullptr).GetNodeData(), nullptr);
    EXPECT_EQ(CTagNode(tooLong.c_str(), 257, 0, nullptr, 0, 65001, nullptr).GetNodeData(), nullptr);
    CTagNode root;
    NodeOp op = Op(0);
    // The 8-bit child form fails on the same too-long name and attaches nothing.
    EXPECT_EQ(root.AddChildM(tooLong.c_str(), 0, &op), nullptr);
    EXPECT_EQ(root.GetChild(), nullptr);
}

// ---- Building ----------------------------------------------------------------------

TEST(CTagNodeBuild, EmptyRootTakesTheFirstPayload) {
    Arena arena;
    CTagNode root(arena.mem);
    NodeOp op = Op(-1);
    // A root built from an arena has no payload, so the first AddNext fills that node and returns
    // it instead of linking a new sibling; Created still reports 1.
    EXPECT_EQ(root.AddNext(L"Main", 0, &op), &root);
    EXPECT_EQ(op.Created, 1);
    // Now that the root has a payload, the second call links a real sibling.
    CTagNode* aux = root.AddNext(L"Aux", 0, &op);
    ASSERT_NE(aux, nullptr);
    EXPECT_NE(aux, &root);
    EXPECT_EQ(op.Created, 1);
    EXPECT_EQ(root.GetNext(), aux);
    // The new sibling allocates from the same arena as the node it was added to.
    EXPECT_EQ(aux->m_Arena, arena.mem);
    EXPECT_EQ(Names(&root), (std::vector<std::wstring>{L"Main", L"Aux"}));
}

TEST(CTagNodeBuild, DuplicateCheckFollowsCompare) {
    struct Case {
        int compare;
        const wchar_t* second;
        bool reused;
    } cases[] = {
        {0, L"Motor", true}, {0, L"motor", true},  {0, L"Motors", false},
        {1, L"Motor", true}, {1, L"motor", false}, {-1, L"Motor", false},
    };
    for (const Case& c : cases) {
        CTagNode root(L"Main", 0, 0, nullptr, 0, nullptr);
        NodeOp op = Op(c.compare);
        CTagNode* first = root.AddChild(L"Motor", 0, &op);
        // Pump sits between the two Motor calls, so the duplicate search has to look past a
        // non-matching sibling.
        root.AddChild(L"Pump", 0, &op);
        CTagNode* second = root.AddChild(c.second, 0, &op);
        SCOPED_TRACE(testing::Message() << c.compare << " " << c.second);
        EXPECT_EQ(second == first, c.reused);
        // Created is 0 when an existing node is returned and 1 when a new one was linked.
        EXPECT_EQ(op.Created, c.reused ? 0 : 1);
        // Size counts the nodes of the child list from its first node: Motor and Pump when reused,
        // three otherwise.
        EXPECT_EQ(root.GetChild()->Size(), c.reused ? 2 : 3);
        EXPECT_EQ(second->GetParent(), &root);
    }
}

TEST(CTagNodeBuild, ParsedNamesAreComparedWithoutSubscripts) {
    CTagNode root(L"Main", 0, 0, nullptr, 0, nullptr);
    // With dimension flag -1 the subscripts are parsed off before the duplicate check, so a[3] and
    // a[5] both compare as "a".
    NodeOp op = Op(1, -1);
    CTagNode* a = root.AddChild(L"a[3]", 0, &op);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(root.AddChild(L"a[5]", 0, &op), a);
    // A malformed name fails before any node is added, so the child list still holds one node.
    EXPECT_EQ(root.AddChild(L"a[", 0, &op), nullptr);
    EXPECT_EQ(root.GetChild()->Size(), 1);
}

TEST(CTagNodeBuild, ArrayElementsCollapseIntoOneNode) {
    CTagNode root(L"Main", 0, 0, nullptr, 0, nullptr);
    NodeOp op = Op(1);
    // The array form always parses the subscripts and reports through op.HasDimension that a block
    // was made.
    CTagNode* v = root.AddChildWithArray(L"v[2]", 0, &op);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(op.HasDimension, 1);
    EXPECT_EQ(op.Created, 1);
    // Later elements with the same base name return the first node and widen its bounds: after
    // v[2], v[7] and v[5] the upper bound is 7, the largest seen.
    EXPECT_EQ(root.AddChildWithArray(L"v[7]", 0, &op), v);
    EXPECT_EQ(op.Created, 0);
    EXPECT_EQ(root.AddChildWithArray(L"v[5]", 0, &op), v);
    EXPECT_EQ(root.GetChild()->Size(), 1);
    EXPECT_STREQ(v->GetNameTextRef(), L"v");
    u16 index[3], upper[3], lower[3];
    ASSERT_EQ(v->GetDimension(index, upper, lower), 1);
    EXPECT_EQ(upper[0], 7);
    // Unlike a parsed plain name, an array node keeps lower bound and index at 0 instead of the
    // written number.
    EXPECT_EQ(lower[0], 0);
    EXPECT_EQ(index[0], 0);
}

TEST(CTagNodeBuild, ArrayBoundsGrowPerDimensionAndNeverShrink) {
    CTagNode root;
    NodeOp op = Op(0);
    // The empty root takes the payload here just as with AddNext.
    CTagNode* m = root.AddNextWithArray(L"m[1,8]", 0, &op);
    ASSERT_EQ(m, &root); // the empty node took the payload
    // With compare 0, "M" matches "m"; the bounds are kept per dimension as the larger value, so
    // [1,8] and then [4,2] give 4 and 8.
    EXPECT_EQ(root.AddNextWithArray(L"M[4,2]", 0, &op), m);
    // A plain name with the same base returns the array node and leaves its bounds as they were.
    EXPECT_EQ(root.AddNextWithArray(L"m", 0, &op), m); // plain name matches too
    u16 upper[3];
    ASSERT_EQ(m->GetDimension(nullptr, upper, nullptr), 2);
    EXPECT_EQ(upper[0], 4);
    EXPECT_EQ(upper[1], 8);
    // a differently named element is a new sibling; a plain name gets no block
    NodeOp plain = Op(1);
    CTagNode* x = root.AddNextWithArray(L"x", 0, &plain);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(plain.HasDimension, 0);
    // -1 from GetDimension means the node has no dimension block at all, as opposed to a block
    // with count 0.
    EXPECT_EQ(x->GetDimension(nullptr, nullptr, nullptr), -1);
}

TEST(CTagNodeBuild, MalformedArrayNamesFail) {
    CTagNode root(L"Main", 0, 0, nullptr, 0, nullptr);
    NodeOp op = Op(1);
    // Each malformed name is refused by both the child and the sibling form, and the checks after
    // the loop show nothing was linked on either side.
    for (const wchar_t* name : {L"v[", L"v[1,2,3,4]", L"v[q]", L"v]"}) {
        EXPECT_EQ(root.AddChildWithArray(name, 0, &op), nullptr) << name;
        EXPECT_EQ(root.AddNextWithArray(name, 0, &op), nullptr) << name;
    }
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(root.GetNext(), nullptr);
}

TEST(CTagNodeBuild, EightBitArrayNames) {
    CTagNode root;
    NodeOp op = Op(1);
    op.CodePage = 65001;
    // The 8-bit array form converts with op.CodePage before parsing; '[' is not a hex digit, so no
    // literal split is needed here.
    CTagNode* a = root.AddChildWithArrayM("\xC3\xA4[2]", 0, &op);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(root.AddChildWithArrayM("\xC3\xA4[6]", 0, &op), a);
    EXPECT_STREQ(a->GetNameTextRef(), L"\u00E4");
    u16 upper[3];
    EXPECT_EQ(a->GetDimension(nullptr, upper, nullptr), 1);
    EXPECT_EQ(upper[0], 6);
}

TEST(CTagNodeBuild, CopiedHandlesAreHeldByTheNode) {
    Arena arena;
    CTagNode root(arena.mem);
    long long record = 0x1122334455667788LL;
    // Unlike Op, this NodeOp carries the record and its size, so the added node gets a copy.
    NodeOp op{-1, &record, int(sizeof(record)), 0, 0, 0};
    CTagNode* node = root.AddChild(L"t", 0, &op);
    ASSERT_NE(node, nullptr);
    // Clearing the caller's variable after the add shows the node reads its own copy.
    record = 0;
    EXPECT_EQ(*static_cast<long long*>(node->GetHandle()), 0x1122334455667788LL);
}

// ---- Deleting and counting ---------------------------------------------------------

TEST(CTagNodeDelete, DeleteChildOnlyTakesOwnChildren) {
    CTagNode root(L"r", 0, 0, nullptr, 0, nullptr);
    NodeOp op = Op(-1);
    CTagNode* a = root.AddChild(L"a", 0, &op);
    CTagNode* b = root.AddChild(L"b", 0, &op);
    CTagNode* c = root.AddChild(L"c", 0, &op);
    b->AddChild(L"b1", 0, &op)->AddChild(L"b11", 0, &op);
    CTagNode* a1 = a->AddChild(L"a1", 0, &op);
    // DeleteChild returns 1 only for a node on this node's own child list; a grandchild, null, or
    // another node's child gives 0 and removes nothing.
    EXPECT_EQ(root.DeleteChild(a1), 0); // a grandchild
    EXPECT_EQ(root.DeleteChild(nullptr), 0);
    EXPECT_EQ(a->DeleteChild(c), 0);
    // ChildSize counts all descendants: a, b, c, b1, b11 and a1 make 6, and deleting b removes b1
    // and b11 with it, leaving 3.
    EXPECT_EQ(root.ChildSize(), 6);
    EXPECT_EQ(root.DeleteChild(b), 1);
    EXPECT_EQ(Names(root.GetChild()), (std::vector<std::wstring>{L"a", L"c"}));
    EXPECT_EQ(root.ChildSize(), 3);
    EXPECT_EQ(root.DeleteChild(a), 1);
    // Deleting the first child makes the next one the parent's first child.
    EXPECT_EQ(root.GetChild(), c);
    root.ClearChild();
    EXPECT_EQ(root.GetChild(), nullptr);
    // ClearChild drops the children but keeps the node's own payload.
    EXPECT_STREQ(root.GetNameTextRef(), L"r");
}

TEST(CTagNodeDelete, ClearHandlesDeepChainsAndLongListsWithoutRecursion) {
    CTagNode root(L"r", 0, 0, nullptr, 0, nullptr);
    NodeOp op = Op(-1);
    // 200,000 levels below the root and 200,000 siblings beside it; a clear that recursed per
    // level or per sibling would need that many nested calls.
    AddChain(&root, 200000, L"d");
    CTagNode* last = root.AddNext(L"s", 0, &op);
    for (int i = 0; i < 200000; ++i)
        last = last->AddNext(L"s", 0, &op);
    // ChildSize counts the whole chain, while Size counts the root and its 200,001 siblings, which
    // gives 200,002.
    EXPECT_EQ(root.ChildSize(), 200000);
    EXPECT_EQ(root.Size(), 200002);
    // Clear removes the payload, the children and the siblings of this node.
    root.Clear();
    EXPECT_EQ(root.GetNodeData(), nullptr);
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(root.GetNext(), nullptr);
}

TEST(CTagNodeDelete, SizeStopsAtASiblingWithoutPayload) {
    CTagNode a(L"a", 0, 0, nullptr, 0, nullptr);
    NodeOp op = Op(-1);
    a.AddNext(L"b", 0, &op);
    CTagNode* empty = new CTagNode();
    a.GetNext()->SetNext(empty);
    empty->SetNext(new CTagNode(L"c", 0, 0, nullptr, 0, nullptr));
    // Size stops at the first sibling without a payload, so c beyond it is not counted and a list
    // starting at the empty node counts 0.
    EXPECT_EQ(a.Size(), 2);
    EXPECT_EQ(empty->Size(), 0);
}

// ---- Mask, level, dimensions ------------------------------------------------------

TEST(CTagNodeAccess, SetMaskReplacesOnlyTheGivenBits) {
    CTagNode n;
    // The second argument selects which bits to replace, and 0 selects all of them.
    n.SetMask(0xF0F0, 0);
    EXPECT_EQ(n.GetMask(), 0xF0F0u);
    // From 0xF0F0, replacing bits 0x00FF with 0x0F0F gives (0xF0F0 & ~0x00FF) | (0x0F0F & 0x00FF)
    // = 0xF000 | 0x000F = 0xF00F.
    n.SetMask(0x0F0F, 0x00FF);
    EXPECT_EQ(n.GetMask(), 0xF00Fu);
    n.SetMask(0, 0);
    EXPECT_EQ(n.GetMask(), 0u);
}

TEST(CTagNodeAccess, LevelsAndTreeInfo) {
    CTagNode root(L"r", 0, 1, nullptr, 0, nullptr);
    // A node reports level 255 until UpdateLevel has run.
    EXPECT_EQ(root.GetLevel(), 255);
    NodeOp op = Op(-1);
    CTagNode* child = root.AddChild(L"c", 0, &op);
    // The root is updated before its child, so the child sees the parent's new level and gets 1.
    root.UpdateLevel();
    child->UpdateLevel();
    EXPECT_EQ(root.GetLevel(), 0);
    EXPECT_EQ(child->GetLevel(), 1);
    CTagDefinition::TreeInfo info{-1, -1, -1};
    // GetTreeInfo returns 0; a block requested with flag 1 but holding no dimensions reports
    // DimCount 0.
    EXPECT_EQ(root.GetTreeInfo(&info), 0);
    EXPECT_EQ(info.HasChild, 1);
    EXPECT_EQ(info.DimCount, 0);
    CTagNode arr(L"a[4,5]", 0, -1, nullptr, 0, nullptr);
    arr.GetTreeInfo(&info);
    EXPECT_EQ(info.HasChild, 0);
    EXPECT_EQ(info.DimCount, 2);
}

TEST(CTagNodeDimension, SetDimensionStoresBoundsAndClampsIndex) {
    struct Case {
        int count;
        u16 index[3];
        u16 expected[3];
        int storedCount;
    } cases[] = {
        {1, {9, 0, 0}, {5, 0, 0}, 1},  // above upper
        {1, {0, 0, 0}, {1, 0, 0}, 1},  // below lower
        {2, {3, 20, 7}, {3, 6, 0}, 2}, // entries past the count are zeroed
        {5, {2, 2, 2}, {2, 2, 2}, 3},  // count capped at 3
        {0, {4, 4, 4}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        CTagNode n(L"a", 0, 1, nullptr, 0, nullptr);
        const u16 lower[3] = {1, 2, 0}, upper[3] = {5, 6, 9};
        ASSERT_EQ(n.SetDimension(c.count, c.index, upper, lower), &n);
        u16 index[3], up[3], low[3];
        EXPECT_EQ(n.GetDimension(index, up, low), c.storedCount) << c.count;
        if (c.storedCount == 0) {
            // With count 0 no dimension is stored and the first index is left zeroed.
            EXPECT_EQ(n.GetNodeData()->Dimension->Index[0], 0);
            continue;
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(index[i], c.expected[i]) << c.count << " " << i;
        // The upper bound of the last stored dimension must match what was passed.
        EXPECT_EQ(up[c.storedCount - 1], upper[c.storedCount - 1]);
    }
}

TEST(CTagNodeDimension, SetDimensionWithoutBlockOrPayload) {
    CTagNode plain(L"a", 0, 0, nullptr, 0, nullptr);
    u16 v[3] = {1, 1, 1};
    // A payload without a dimension block refuses SetDimension with null.
    EXPECT_EQ(plain.SetDimension(1, v, v, v), nullptr);
    CTagNode empty;
    // A node without a payload returns itself from SetDimension yet still has no dimensions
    // afterwards.
    EXPECT_EQ(empty.SetDimension(1, v, v, v), &empty);
    EXPECT_EQ(empty.GetDimension(v, v, v), -1);
    EXPECT_EQ(plain.GetDimension(v, v, v), -1);
}

TEST(CTagNodeDimension, TestDimensionReportsTheFirstMisfit) {
    CTagNode n(L"a", 0, 1, nullptr, 0, nullptr);
    const u16 lower[3] = {1, 0, 2}, upper[3] = {4, 9, 3};
    // A null index array sets only the bounds.
    n.SetDimension(3, nullptr, upper, lower);
    struct Case {
        int count;
        u16 subs[3];
        int expected;
    } cases[] = {
        {3, {1, 9, 3}, 1},  {3, {0, 0, 2}, 0}, {3, {4, 10, 2}, -1},
        {3, {4, 9, 4}, -2}, {2, {1, 1, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(n.TestDimension(c.count, c.subs), c.expected)
            << c.subs[0] << "," << c.subs[1] << "," << c.subs[2];
    // Null subscripts give 0.
    EXPECT_EQ(n.TestDimension(3, nullptr), 0);

    CTagNode zero(L"z", 0, 1, nullptr, 0, nullptr);
    // Count 0 fits a block with no dimensions and also a node without a block, but a node without
    // a block rejects any subscript.
    EXPECT_EQ(zero.TestDimension(0, nullptr), 1);
    CTagNode plain(L"p", 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(plain.TestDimension(0, nullptr), 1);
    EXPECT_EQ(plain.TestDimension(1, upper), 0);
    CTagNode empty;
    // A node without a payload gives 0 even for count 0.
    EXPECT_EQ(empty.TestDimension(0, nullptr), 0);
}

TEST(CTagNodeDimension, ResetDimensionReturnsToLowerBounds) {
    CTagNode n(L"a", 0, 1, nullptr, 0, nullptr);
    const u16 lower[3] = {2, 3, 0}, upper[3] = {8, 9, 0}, index[3] = {7, 8, 0};
    n.SetDimension(2, index, upper, lower);
    // ResetDimension moves each index back to its lower bound: 7,8 become 2,3.
    n.ResetDimension();
    u16 got[3];
    n.GetDimension(got, nullptr, nullptr);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[1], 3);
}

// ---- Lookups, texts and walks over one shared tree ----------------------------------

// Main
//   Motor          (mask 0x100)
//     Speed
//     Flags[1]     (mask 0x10)
//   Axis[3,4]      bounds 0..5, 0..6
// Aux
//   pump
class CTagNodeTree : public testing::Test {
protected:
    // Built once for the whole suite and shared through static pointers, so no test may change the
    // tree's structure; walks do rewrite levels.
    static void SetUpTestSuite() {
        arena = CTagLib::FlatMemInit(204800);
        root = new CTagNode(arena);
        NodeOp op = Op(1);
        // The payload-less root takes "Main", so root itself is the node named Main.
        root->AddNext(L"Main", 0, &op);
        motor = root->AddChild(L"Motor", 0, &op);
        motor->SetMask(0x100, 0);
        speed = motor->AddChild(L"Speed", 0, &op);
        NodeOp arr = Op(1);
        flags = motor->AddChildWithArray(L"Flags[1]", 0, &arr);
        flags->SetMask(0x10, 0);
        // Axis[5,6] yields upper bounds 5 and 6 with lower bounds 0, and SetDimension with null
        // bounds then sets only the index to 3,4, which is what the printed names show.
        axis = root->AddChildWithArray(L"Axis[5,6]", 0, &arr);
        const u16 index[3] = {3, 4, 0};
        axis->SetDimension(2, index, nullptr, nullptr);
        aux = root->AddNext(L"Aux", 0, &op);
        pump = aux->AddChild(L"pump", 0, &op);
    }
    static void TearDownTestSuite() {
        delete root;
        CTagLib::FlatMemRelease(arena);
    }

    static CTagLib::FlatMem* arena;
    // Raw pointers into the tree; only root is deleted, in TearDownTestSuite.
    static CTagNode *root, *motor, *speed, *flags, *axis, *aux, *pump;
};
CTagLib::FlatMem* CTagNodeTree::arena;
CTagNode *CTagNodeTree::root, *CTagNodeTree::motor, *CTagNodeTree::speed, *CTagNodeTree::flags,
    *CTagNodeTree::axis, *CTagNodeTree::aux, *CTagNodeTree::pump;

TEST_F(CTagNodeTree, LookupByName) {
    struct Case {
        CTagNode* from;
        bool child;
        int caseSensitive;
        const wchar_t* text;
        CTagNode* expected;
    } cases[] = {
        {root, true, 1, L"Motor", motor},       {root, true, 1, L"motor", nullptr},
        {root, true, 0, L"MOTOR", motor},       {root, true, 0, L"Moto", nullptr},
        {root, true, 0, L"Motors", nullptr},    {root, true, 1, L"Axis", axis},
        {root, true, 1, L"Axis[3,4]", nullptr}, {root, false, 1, L"Aux", aux},
        {root, false, 0, L"main", root},        {aux, false, 1, L"Main", nullptr},
        {motor, true, 0, L"FLAGS", flags},      {pump, true, 0, L"x", nullptr},
        {root, true, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // GetChildByText searches this node's child list, and GetNextByText searches this node and
        // its later siblings, so root finds itself as "main" but Aux never looks back to Main.
        CTagNode* got = c.child ? c.from->GetChildByText(c.caseSensitive, c.text, 0)
                                : c.from->GetNextByText(c.caseSensitive, c.text, 0);
        // Prefixes and longer names do not match, and subscripted text is not matched against the
        // base name "Axis".
        EXPECT_EQ(got, c.expected) << Name(c.from) << " " << (c.text ? c.text : L"null");
    }
    EXPECT_EQ(root->GetChildByTextM(1, "Motor", 0, 65001), motor);
    // The length 3 cuts "AUXILIARY" to "AUX" before comparing.
    EXPECT_EQ(root->GetNextByTextM(0, "AUXILIARY", 3, 65001), aux);
}

TEST_F(CTagNodeTree, CaseFoldCoversAsciiLettersOnly) {
    CTagNode a(L"\u00C4bc", 0, 0, nullptr, 0, nullptr);
    // Case folding covers only A to Z, so Ä and ä are different while the ASCII letters after them
    // still fold.
    EXPECT_EQ(a.GetNextByText(0, L"\u00C4BC", 0), &a);
    EXPECT_EQ(a.GetNextByText(0, L"\u00E4bc", 0), nullptr);
}

TEST_F(CTagNodeTree, NameTextWithAndWithoutSubscripts) {
    int len = -1;
    // With subscripts the text is built from the current index values, 3 and 4, and len receives
    // its length without the terminator.
    EXPECT_STREQ(axis->GetNameText(1, &len, nullptr, 0), L"Axis[3,4]");
    EXPECT_EQ(len, 9);
    // Without subscripts the stored name itself is returned, not a copy.
    EXPECT_EQ(axis->GetNameText(0, &len, nullptr, 0), axis->GetNameTextRef());
    EXPECT_EQ(len, 4);
    // A node without a dimension block returns its stored name even when subscripts are asked for.
    EXPECT_EQ(speed->GetNameText(1, nullptr, nullptr, 0), speed->GetNameTextRef());
    CTagNode zeroDims(L"z", 0, 1, nullptr, 0, nullptr);
    EXPECT_STREQ(zeroDims.GetNameText(1, nullptr, nullptr, 0), L"z");
    CTagNode empty;
    EXPECT_EQ(empty.GetNameText(1, nullptr, nullptr, 0), nullptr);
}

// Calls write(buf, room) for every room from 1 to two past the text's length: null while
// the text is longer than the room, the text once it fits, and never a character written
// past the room and its terminator.
template <class Write> void ExpectExactRoom(const wchar_t* text, Write write) {
    // The room counts characters without the terminator, so a fit needs room plus one slot; every
    // slot after that must still hold the '#' fill.
    int need = int(wcslen(text));
    for (int room = 1; room <= need + 2; ++room) {
        wchar_t buf[32];
        std::fill(std::begin(buf), std::end(buf), L'#');
        const wchar_t* got = write(buf, room);
        SCOPED_TRACE(testing::Message() << text << " room " << room);
        if (room < need) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_EQ(got, buf);
            EXPECT_STREQ(buf, text);
        }
        for (int i = room + 1; i < 32; ++i)
            ASSERT_EQ(buf[i], L'#') << "wrote past the room";
    }
}

TEST_F(CTagNodeTree, NameTextRoomIsExact) {
    // every room from too small to enough, with and without subscripts; nothing may be
    // written past the room and its terminator
    struct Case {
        CTagNode* node;
        int withDim;
        const wchar_t* text;
    } cases[] = {{axis, 1, L"Axis[3,4]"}, {axis, 0, L"Axis"}, {speed, 1, L"Speed"}};
    // room 0 means 256 where subscripts are printed, but not for a plain copy
    wchar_t wide[CTagNode::NameRoom + 1];
    // The buffer is NameRoom + 1 characters so that 256 characters and the terminator fit when
    // room 0 stands for 256.
    EXPECT_STREQ(axis->GetNameText(1, nullptr, wide, 0), L"Axis[3,4]");
    // A plain copy takes room 0 literally and so fails.
    EXPECT_EQ(axis->GetNameText(0, nullptr, wide, 0), nullptr);
    for (const Case& c : cases)
        ExpectExactRoom(c.text, [&](wchar_t* buf, int room) {
            return c.node->GetNameText(c.withDim, nullptr, buf, room);
        });
}

TEST_F(CTagNodeTree, ResolvedText) {
    struct Case {
        CTagNode* node;
        int withDim;
        int skip;
        unsigned hide;
        const wchar_t* expected;
    } cases[] = {
        {speed, 0, 0, 0, L"Main.Motor.Speed"},
        {speed, 0, 1, 0, L"Motor.Speed"},
        {speed, 0, -4, 0, L"Main.Motor.Speed"},
        {speed, 0, 3, 0, L""},
        {speed, 0, 0, 0x100, L"Main.Speed"}, // hidden middle node
        {flags, 1, 0, 0x10, L"Main.Motor"},  // this node hidden: no final dot
        {flags, 1, 0, 0, L"Main.Motor.Flags[0]"},
        {axis, 1, 0, 0, L"Main.Axis[3,4]"},
        {axis, 0, 0, 0, L"Main.Axis"},
        {pump, 0, 0, 0, L"Aux.pump"},
    };
    for (const Case& c : cases) {
        int len = -1;
        const wchar_t* got = c.node->GetResolvedText(c.withDim, &len, nullptr, 0, c.skip, c.hide);
        ASSERT_NE(got, nullptr) << c.expected;
        EXPECT_STREQ(got, c.expected);
        // len receives the length without the terminator.
        EXPECT_EQ(len, int(wcslen(c.expected)));
    }
}

TEST_F(CTagNodeTree, ResolvedTextRoomIsExact) {
    // every room from too small to enough: the text fits exactly when its length is at
    // most the room, also when a hidden tail drops the last separator
    struct Case {
        CTagNode* node;
        int withDim;
        unsigned hide;
        const wchar_t* text;
    } cases[] = {
        {speed, 0, 0, L"Main.Motor.Speed"},
        {flags, 1, 0x10, L"Main.Motor"}, // this node hidden
        {flags, 1, 0, L"Main.Motor.Flags[0]"},
    };
    for (const Case& c : cases)
        ExpectExactRoom(c.text, [&](wchar_t* buf, int room) {
            return c.node->GetResolvedText(c.withDim, nullptr, buf, room, 0, c.hide);
        });
}

TEST_F(CTagNodeTree, ClassWideBuffersTakeTheGivenRoom) {
    // without a buffer the given room still limits the text (capped at 256)
    struct Case {
        bool resolved;
        int bufLen;
        const wchar_t* expected; // null: does not fit
    } cases[] = {
        {false, 8, nullptr},          {false, 9, L"Axis[3,4]"},
        {false, 0, L"Axis[3,4]"},     {false, 1000, L"Axis[3,4]"},
        {true, 13, nullptr},          {true, 14, L"Main.Axis[3,4]"},
        {true, 0, L"Main.Axis[3,4]"}, {true, 1000, L"Main.Axis[3,4]"},
    };
    for (const Case& c : cases) {
        const wchar_t* got = c.resolved ? axis->GetResolvedText(1, nullptr, nullptr, c.bufLen, 0, 0)
                                        : axis->GetNameText(1, nullptr, nullptr, c.bufLen);
        SCOPED_TRACE(testing::Message() << (c.resolved ? "resolved" : "name") << " " << c.bufLen);
        if (!c.expected) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.expected);
        }
    }
}

TEST(CTagNodeText, ResolvedTextOfDeepChainsAndLongNames) {
    CTagNode root(L"n", 0, 0, nullptr, 0, nullptr);
    NodeOp op = Op(-1);
    CTagNode* node = AddChain(&root, 30, L"n");
    int len = 0;
    // 31 names of one character plus 30 dots give a length of 61.
    ASSERT_NE(node->GetResolvedText(0, &len, nullptr, 0, 0, 0), nullptr); // 31 nodes
    EXPECT_EQ(len, 61);
    CTagNode* deeper = node->AddChild(L"n", 0, &op);
    // A 32nd level fails outright, and skipping 5 leading levels does not rescue it.
    EXPECT_EQ(deeper->GetResolvedText(0, &len, nullptr, 0, 0, 0), nullptr); // 32 nodes
    EXPECT_EQ(deeper->GetResolvedText(0, &len, nullptr, 0, 5, 0), nullptr);

    // a name longer than the class-wide buffer never overruns it
    std::wstring big(300, L'x');
    CTagNode longName(big.c_str(), 0, 1, nullptr, 0, nullptr);
    // A 300-character name does not fit the 256-character class-wide buffer, so both calls return
    // null; a room of 1000 is still capped at 256.
    EXPECT_EQ(longName.GetResolvedText(0, nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(longName.GetNameText(1, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(longName.GetNameText(1, nullptr, nullptr, 1000), nullptr);
}

TEST(CTagNodeText, ResolvedTextFailsOnAPayloadlessAncestor) {
    CTagNode root;
    NodeOp op = Op(-1);
    CTagNode* child = root.AddChild(L"c", 0, &op);
    EXPECT_EQ(child->GetResolvedText(0, nullptr, nullptr, 0, 0, 0), nullptr);
    // The payload-less root makes the path fail, but skipping that level leaves just "c".
    EXPECT_STREQ(child->GetResolvedText(0, nullptr, nullptr, 0, 1, 0), L"c");
}

// Records every reported node as "name@level#index".
struct Trace {
    std::vector<std::wstring> seen;
    int answer = 1;
    const CTagNode* stopAt = nullptr;
};
// The callback returns -1 at stopAt, which ends the walk; otherwise it returns the test's answer,
// where 1 enters a node's children and 0 does not.
int Record(void* ctx, const ParaTravelTree* para) {
    Trace* t = static_cast<Trace*>(ctx);
    t->seen.push_back(Name(para->Node) + L"@" + std::to_wstring(para->Level) + L"#" +
                      std::to_wstring(para->Index));
    return para->Node == t->stopAt ? -1 : t->answer;
}

TEST_F(CTagNodeTree, WalkVisitsPreOrderAndHonoursMasksAndAnswers) {
    struct Case {
        const char* what;
        unsigned leafMask, branchMask;
        int answer;
        const CTagNode* stopAt;
        std::vector<std::wstring> expected;
        int count;
    } cases[] = {
        {"all",
         0,
         0,
         1,
         nullptr,
         {L"Main@0#1", L"Motor@1#2", L"Speed@2#3", L"Flags@2#4", L"Axis@1#5", L"Aux@0#6",
          L"pump@1#7"},
         7},
        {"leaf mask",
         0x10,
         0,
         1,
         nullptr,
         {L"Main@0#1", L"Motor@1#2", L"Speed@2#3", L"Axis@1#4", L"Aux@0#5", L"pump@1#6"},
         6},
        {"branch mask skips the subtree",
         0,
         0x100,
         1,
         nullptr,
         {L"Main@0#1", L"Axis@1#2", L"Aux@0#3", L"pump@1#4"},
         4},
        {"answer 0 stays on the top list", 0, 0, 0, nullptr, {L"Main@0#1", L"Aux@0#2"}, 2},
        {"stop", 0, 0, 1, speed, {L"Main@0#1", L"Motor@1#2", L"Speed@2#3"}, 3},
    };
    for (const Case& c : cases) {
        Trace t;
        t.answer = c.answer;
        t.stopAt = c.stopAt;
        int count = root->DoTravelTree(&t, Record, c.leafMask, c.branchMask);
        EXPECT_EQ(t.seen, c.expected) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
    // A null callback still walks the tree and rewrites levels, so Speed is back at depth 2.
    root->DoTravelTree(nullptr, nullptr, 0, 0);
    EXPECT_EQ(speed->GetLevel(), 2);
    // started below the top, levels count from the start node
    Trace t;
    // Started at Motor, the walk covers Motor's children and then Motor's later sibling Axis, all
    // with levels counted from Motor.
    motor->DoTravelTree(&t, Record, 0, 0);
    EXPECT_EQ(t.seen,
              (std::vector<std::wstring>{L"Motor@0#1", L"Speed@1#2", L"Flags@1#3", L"Axis@0#4"}));
    // The walk has rewritten Speed's level to 1, so any later reader of levels sees depths
    // relative to Motor.
    EXPECT_EQ(speed->GetLevel(), 1);
}

TEST_F(CTagNodeTree, DiscoverAndExpand) {
    // DiscoverNode returns the node at that zero-based position in walk order: 0 is Main, 2 is
    // Speed, 6 is pump, and 7 lies past the end.
    EXPECT_EQ(root->DiscoverNode(0, 0, 0), root);
    EXPECT_EQ(root->DiscoverNode(2, 0, 0), speed);
    EXPECT_EQ(root->DiscoverNode(6, 0, 0), pump);
    EXPECT_EQ(root->DiscoverNode(7, 0, 0), nullptr);
    // With Motor's subtree skipped by the branch mask, position 1 falls on Axis.
    EXPECT_EQ(root->DiscoverNode(1, 0, 0x100), axis);

    std::vector<CTagNode*> all;
    // ExpandNodes collects the walk order and returns how many it collected.
    EXPECT_EQ(root->ExpandNodes(&all, 0, 0), 7);
    EXPECT_EQ(all, (std::vector<CTagNode*>{root, motor, speed, flags, axis, aux, pump}));
    CTagNode* array[7] = {};
    // With Flags dropped, Axis moves up to slot 3 and the seventh slot keeps its zero.
    EXPECT_EQ(root->ExpandNodes(array, 0x10, 0), 6);
    EXPECT_EQ(array[3], axis);
    EXPECT_EQ(array[6], nullptr);
}

TEST(CTagNodeWalk, DeepChainsAreCutAtLevel29) {
    CTagNode root(L"n", 0, 0, nullptr, 0, nullptr);
    NodeOp op = Op(-1);
    AddChain(&root, 100, L"n");
    root.AddNext(L"tail", 0, &op);
    Trace t;
    // Levels 0 to 29 give 30 chain nodes; everything deeper is cut, and the walk goes on with the
    // sibling at level 0 as node 31.
    EXPECT_EQ(root.DoTravelTree(&t, Record, 0, 0), 31); // levels 0..29 and the sibling
    EXPECT_EQ(t.seen[29], L"n@29#30");
    EXPECT_EQ(t.seen.back(), L"tail@0#31");
}

TEST(CTagNodeWalk, PayloadlessNodesAreCountedNotReported) {
    // a payload-less first node is entered
    CTagNode root;
    NodeOp op = Op(-1);
    root.AddChild(L"a", 0, &op);
    root.GetChild()->AddNext(L"b", 0, &op);
    Trace t;
    t.answer = 0;
    // The payload-less root is entered and counted as node 1 without a callback, so the reported
    // nodes start at index 2.
    EXPECT_EQ(root.DoTravelTree(&t, Record, 0, 0), 3);
    EXPECT_EQ(t.seen, (std::vector<std::wstring>{L"a@1#2", L"b@1#3"}));

    // later ones reuse the previous answer
    CTagNode first(L"x", 0, 0, nullptr, 0, nullptr);
    CTagNode* empty = new CTagNode();
    first.SetNext(empty);
    // Both links are set by hand so that the child and the payload-less node agree about each
    // other.
    empty->m_Child = new CTagNode(L"hidden", 0, 0, nullptr, 0, nullptr);
    empty->m_Child->m_Parent = empty;
    Trace t2;
    t2.answer = 0;
    // The payload-less node takes x's answer of 0 and so does not enter hidden; the count of 2
    // includes the empty node.
    EXPECT_EQ(first.DoTravelTree(&t2, Record, 0, 0), 2);
    EXPECT_EQ(t2.seen, (std::vector<std::wstring>{L"x@0#1"}));
    std::vector<CTagNode*> nodes;
    EXPECT_EQ(first.ExpandNodes(&nodes, 0, 0), 3);
    // The count includes the payload-less node, but only two nodes reach the vector.
    EXPECT_EQ(nodes.size(), 2u);
}

// ---- Sorting -----------------------------------------------------------------------

// The plain insertion sort the tree's order is defined by: each node goes before the
// first node of the new list that is greater (ascending) or smaller (descending).
std::wstring RawName(const CTagNode* node) {
    return node->GetNameTextRef() ? node->GetNameTextRef() : L"";
}
int RefCompare(const std::wstring& a, const std::wstring& b, bool caseSensitive) {
    // Folds only A to Z to lower case, the same rule CaseFoldCoversAsciiLettersOnly shows for the
    // tree.
    auto fold = [&](wchar_t c) {
        uint32_t u = uint32_t(c);
        return (!caseSensitive && u >= 'A' && u <= 'Z') ? u + 32 : u;
    };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
    // When one name is a prefix of the other, the shorter one comes first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
std::vector<const CTagNode*> RefSort(const CTagNode* first, bool ascending, bool cs) {
    std::vector<const CTagNode*> out;
    for (const CTagNode* p = first; p; p = p->GetNext()) {
        auto at = out.begin();
        for (; at != out.end(); ++at) {
            int c = RefCompare(RawName(*at), RawName(p), cs);
            // Breaking only on a strictly greater (or smaller) entry puts equal names after the
            // ones already placed, so ties keep their list order.
            if (ascending ? c > 0 : c < 0) break;
        }
        out.insert(at, p);
    }
    return out;
}
std::vector<const CTagNode*> Order(const CTagNode* first) {
    std::vector<const CTagNode*> out;
    for (const CTagNode* p = first; p; p = p->GetNext())
        out.push_back(p);
    return out;
}

TEST(CTagNodeSort, SortsEveryLevelAndUpdatesTheParent) {
    CTagNode* top = new CTagNode(L"b", 0, 0, nullptr, 0, nullptr);
    NodeOp op = Op(-1);
    CTagNode* a = top->AddNext(L"a", 0, &op);
    top->AddNext(L"C", 0, &op);
    a->AddChild(L"zz", 0, &op);
    a->AddChild(L"z", 0, &op)->AddChild(L"q2", 0, &op)->AddNext(L"q1", 0, &op);
    a->AddChild(L"Z", 0, &op);
    // Sort(1, 0) is ascending and ignores case, so "C" lands after "b"; it returns the new first
    // node.
    CTagNode* first = top->Sort(1, 0);
    EXPECT_EQ(Names(first), (std::vector<std::wstring>{L"a", L"b", L"C"}));
    // z and Z compare equal without case and keep their input order, and zz comes after z as the
    // longer name.
    EXPECT_EQ(Names(a->GetChild()), (std::vector<std::wstring>{L"z", L"Z", L"zz"}));
    // Sort also orders each deeper level, and the moved child list still points at its parent.
    EXPECT_EQ(Names(a->GetChild()->GetChild()), (std::vector<std::wstring>{L"q1", L"q2"}));
    EXPECT_EQ(a->GetChild()->GetChild()->GetParent(), a->GetChild());

    // sorting a child list stores its new first node in the parent
    a->GetChild()->Sort(0, 1);
    EXPECT_EQ(Names(a->GetChild()), (std::vector<std::wstring>{L"zz", L"z", L"Z"}));
    delete first;
}

TEST(CTagNodeSort, MatchesTheInsertionSortOnRandomLists) {
    const wchar_t* pool[] = {L"a",   L"A", L"b", L"B", L"ab",     L"aB", L"Ab",
                             L"abc", L"",  L"_", L"[", L"\u00E4", L"a0", L"~"};
    // A fixed seed makes every round reproduce the same lists.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        CTagNode* head = nullptr;
        CTagNode* last = nullptr;
        int n = 1 + int(rng() % 40);
        NodeOp op = Op(-1);
        for (int i = 0; i < n; ++i) {
            const wchar_t* name = pool[rng() % (sizeof(pool) / sizeof(pool[0]))];
            if (!head)
                head = last = new CTagNode(name, 0, 0, nullptr, 0, nullptr);
            else
                last = last->AddNext(name, 0, &op);
        }
        // A payload-less node compares like an empty name, and the reference sort must still agree
        // on where it goes.
        if (rng() % 4 == 0) last->SetNext(new CTagNode()); // a payload-less node too
        bool ascending = rng() % 2, cs = rng() % 2;
        std::vector<const CTagNode*> expected = RefSort(head, ascending, cs);
        head = head->Sort(ascending, cs);
        ASSERT_EQ(Order(head), expected) << "round " << round;
        delete head;
    }
}

TEST(CTagNodeSort, LargeSortedAndReversedListsSortInNLogN) {
    // 100,000 siblings: an insertion sort would need billions of compares here
    for (bool reversed : {false, true}) {
        CTagNode* head = new CTagNode(L"n000000", 0, 0, nullptr, 0, nullptr);
        CTagNode* last = head;
        NodeOp op = Op(-1);
        wchar_t name[16];
        for (int i = 1; i < 100000; ++i) {
            // Six zero-padded digits make string order equal numeric order; the reversed pass
            // appends n099999 down to n000001 after n000000.
            swprintf(name, 16, L"n%06d", reversed ? 100000 - i : i);
            last = last->AddNext(name, 0, &op);
        }
        head = head->Sort(1, 1);
        int count = 0;
        // Each of the 99,999 neighbouring pairs must be strictly increasing.
        for (CTagNode* p = head; p->GetNext(); p = p->GetNext(), ++count)
            ASSERT_LT(wcscmp(p->GetNameTextRef(), p->GetNext()->GetNameTextRef()), 0);
        EXPECT_EQ(count, 99999);
        delete head;
    }
}

} // namespace
