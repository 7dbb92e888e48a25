// Base types, validation, sizes and offsets of the tag handle.
#include "HandleBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testsupport::FindNode;
using testsupport::MakeHandle;
using testsupport::TestHandle;

// A fresh handle already owns a root node, but that root carries no type until a tree is built.
// Size() is read only after UpdateSize() here, so the test expects UpdateSize() to store the count
// it returns and not only to report it.
TEST(CTagHandle, FreshHandleIsEmptyAndCountsOnceFilled) {
    TestHandle h;
    EXPECT_EQ(h.Size(), 0u);
    ASSERT_NE(h.GetRoot(), nullptr);
    EXPECT_EQ(CTagHandle::GetBaseType(h.GetRoot()), TAG_NOTYPE);
    EXPECT_EQ(h.UpdateSize(), 0u); // the root has no payload yet
    std::string error;
    // BuildTree fills in the error text when it fails, and the assertion streams that text so a
    // bad spec line shows up in the failure message.
    ASSERT_TRUE(testsupport::BuildTree(h, {"Top : Int"}, &error)) << error;
    EXPECT_EQ(h.UpdateSize(), 1u);
    EXPECT_EQ(h.Size(), 1u);
}

TEST(CTagHandle, UpdateSizeCountsTopLevelSiblingsAndAllDescendants) {
    // "A.s.y" names no intermediate line for s, yet the expected count of 7 includes s, so the
    // builder creates intermediate nodes implicitly. MakeHandle's handle reports Size() with no
    // explicit UpdateSize() call.
    auto h = MakeHandle({"A/", "A.x : Int", "A.s.y : Bool", "B/", "C/", "C.z : Word"});
    // A, x, s, y, B, C, z: the children of later top-level nodes count too, so that an
    // array of Size() pointers holds every node a walk reports.
    EXPECT_EQ(h->Size(), 7u);
    // The one extra slot starts null and acts as a sentinel: it catches GetAllNodes writing past
    // the Size() nodes it counted.
    std::vector<CTagNode*> all(h->Size() + 1, nullptr);
    EXPECT_EQ(h->GetAllNodes(all.data()), 7);
    EXPECT_EQ(all[7], nullptr);
}

TEST(CTagHandle, ClearEmptiesTheTreeAndAllowsReloading) {
    auto h = MakeHandle({"A/", "A.x : Int"});
    // The root pointer is kept so the test can check that Clear() reuses the same root object
    // instead of replacing it.
    CTagNode* root = h->GetRoot();
    h->Clear();
    EXPECT_EQ(h->Size(), 0u);
    EXPECT_EQ(h->GetRoot(), root);
    EXPECT_EQ(root->GetNodeData(), nullptr);
    EXPECT_EQ(root->GetChild(), nullptr);
    // Clear() also drops the type-name table, so lookups after clearing cannot resolve through
    // leftover names.
    EXPECT_EQ(h->m_TypeNames, nullptr);
    EXPECT_EQ(h->LookupTagAddress(L"A.x", nullptr, nullptr, 0), nullptr);

    // The tree is rebuilt on the cleared handle, and UpdateSize() is needed before Size() reflects
    // the new two nodes, B and y.
    ASSERT_TRUE(testsupport::BuildTree(*h, {"B/", "B.y : DInt"}));
    h->UpdateSize();
    EXPECT_EQ(h->Size(), 2u);
    EXPECT_NE(h->LookupTagAddress(L"B.y", nullptr, nullptr, 0), nullptr);
}

TEST(CTagHandle, DeletingThroughTheBaseFreesTheSubclass) {
    // Runs clean under the leak checker only when the destructor is virtual.
    std::unique_ptr<CTagHandle> h(MakeHandle({"A/", "A.x : Int"}).release());
    EXPECT_EQ(h->Size(), 2u);
}

TEST(CTagHandle, BitRangeAndMaskPerBaseType) {
    struct Row {
        unsigned char code;
        int bits;
        unsigned mask;
    };
    const Row rows[] = {
        {TAG_BIT, 0, 0x0001},         {TAG_BOOL, 0, 0x0001},    {TAG_BYTE, 8, 0x0002},
        {TAG_WORD, 16, 0x0004},       {TAG_DWORD, 32, 0x0008},  {TAG_LWORD, 64, 0x0010},
        {TAG_SINT, 8, 0x0004},        {TAG_USINT, 8, 0x0004},   {TAG_INT, 16, 0x0004},
        {TAG_UINT, 16, 0x0004},       {TAG_DINT, 32, 0x0008},   {TAG_UDINT, 32, 0x0008},
        {TAG_LINT, 64, 0x0010},       {TAG_ULINT, 64, 0x0010},  {TAG_REAL, 32, 0x0020},
        {TAG_LREAL, 64, 0x0020},      {TAG_LTIME, 64, 0x0040},  {TAG_TIME, 32, 0x0040},
        {TAG_TIMEOFDAY, 32, 0x0040},  {TAG_DATE, 32, 0x0040},   {TAG_DATEANDTIME, 32, 0x0040},
        {TAG_LTOD, 0, 0x0040},        {TAG_LDT, 0, 0x0040},     {TAG_STRING, 0, 0x0080},
        {TAG_WSTRING, 0, 0x0080},     {TAG_POINTER, 0, 0x0010}, {TAG_TIMER, 16, 0x0104},
        {TAG_COUNTER, 16, 0x0104},    {TAG_ARRAY, 0, 0x8000},   {TAG_STRUCT, 0, 0x8000},
        {TAG_PLACEHOLDER, 0, 0x8000}, {TAG_NOTYPE, 0, 0x8000},  {TAG_UNKNOWN, 0, 0x0000},
    };
    for (const Row& r : rows) {
        // The trace prints the numeric type code, so a failing row can be told apart from the
        // others in the loop.
        SCOPED_TRACE(int(r.code));
        EXPECT_EQ(CTagHandle::GetBitRange(r.code), r.bits);
        EXPECT_EQ(CTagHandle::GetTypeMask(r.code), r.mask);
    }
    EXPECT_EQ(CTagHandle::GetTypeMask(33), 0u); // past the table: no read beyond it
    EXPECT_EQ(CTagHandle::GetTypeMask(255), 0u);
    // The cast selects the type-code overload, because GetBitRange also has an overload that takes
    // a node pointer.
    EXPECT_EQ(CTagHandle::GetBitRange(static_cast<unsigned char>(200)), 0);
}

TEST(CTagHandle, NodeQueriesWithoutRecordGiveNeutralValues) {
    auto h = MakeHandle({"Folder/", "Folder.w : Word offset=6"});
    CTagNode* folder = FindNode(*h, "Folder");
    CTagNode* w = FindNode(*h, "Folder.w");
    EXPECT_EQ(CTagHandle::GetBaseType(folder), TAG_NOTYPE);
    EXPECT_EQ(CTagHandle::GetBitRange(folder), 0);
    EXPECT_EQ(CTagHandle::GetNodeSize(folder), 0u);
    EXPECT_EQ(CTagHandle::GetNodeOffset(folder), 0u);
    EXPECT_EQ(h->GetTypeIndex(folder), 0);
    // With no record, even a format that the Word leaf accepts (5) is rejected for the folder.
    EXPECT_EQ(h->ValidateDateTime(folder, 5), 0);
    EXPECT_EQ(CTagHandle::GetBaseType(nullptr), TAG_NOTYPE);

    EXPECT_EQ(CTagHandle::GetBaseType(w), TAG_WORD);
    EXPECT_EQ(CTagHandle::GetBitRange(w), 16);
    EXPECT_EQ(CTagHandle::GetNodeOffset(w), 6u);
    // The node form follows the same grouping as the code form tested below. Word accepts a plain
    // format such as 5 but not 'e'.
    EXPECT_EQ(h->ValidateDateTime(w, 5), 1);
    EXPECT_EQ(h->ValidateDateTime(w, 'e'), 0);
}

TEST(CTagHandle, ValidateDateTimeByGroup) {
    TestHandle h;
    // Codes are grouped by raw number only. Group A accepts any format except 'e', group B accepts
    // 'e' and other formats alike, and group C accepts only 'e'. The codes in none, including 99
    // past the range, accept nothing.
    const unsigned char groupA[] = {0, 1, 2, 3, 6, 7, 8, 9, 14, 15, 23, 24, 26, 27};
    const unsigned char groupB[] = {4, 5, 10, 11, 12, 13};
    const unsigned char groupC[] = {16, 17, 18, 19, 20};
    const unsigned char none[] = {21, 22, 25, 28, 29, 30, 31, 32, 99};
    for (unsigned char c : groupA) {
        EXPECT_EQ(h.ValidateDateTime(c, 'e'), 0) << int(c);
        EXPECT_EQ(h.ValidateDateTime(c, 5), 1) << int(c);
        EXPECT_EQ(h.ValidateDateTime(c, 0), 1) << int(c);
    }
    for (unsigned char c : groupB) {
        EXPECT_EQ(h.ValidateDateTime(c, 'e'), 1) << int(c);
        EXPECT_EQ(h.ValidateDateTime(c, 2), 1) << int(c);
    }
    for (unsigned char c : groupC) {
        EXPECT_EQ(h.ValidateDateTime(c, 'e'), 1) << int(c);
        EXPECT_EQ(h.ValidateDateTime(c, 5), 0) << int(c);
    }
    for (unsigned char c : none) {
        EXPECT_EQ(h.ValidateDateTime(c, 'e'), 0) << int(c);
        EXPECT_EQ(h.ValidateDateTime(c, 5), 0) << int(c);
    }
}

TEST(CTagHandle, ValidateTypeForBitAndValueElements) {
    TestHandle h;
    struct Row {
        unsigned char code, format;
        int bit, checkDateTime, expected;
    };
    // ValidateType takes the code, the format, the bit index (-1 means none) and a date/time-check
    // flag. Format 0 marks a bit element, and any other format marks a value element.
    const Row rows[] = {
        {TAG_BOOL, 0, -1, 0, 1},   // bit element, Bool
        {TAG_BOOL, 0, 3, 0, 0},    // Bool takes no bit suffix
        {TAG_BIT, 5, -1, 0, 0},    // Bool is no value element
        {TAG_INT, 0, 3, 0, 1},     // bit element needs a bit of a word
        {TAG_INT, 0, -1, 0, 0},    //   ... and has none
        {TAG_INT, 100, 3, 0, 0},   // value element with a bit suffix
        {TAG_INT, 100, -1, 0, 1},  // value element
        {TAG_STRING, 5, -1, 0, 1}, // strings are values only
        {TAG_WSTRING, 5, 2, 0, 1}, //   whatever the bit
        {TAG_STRING, 0, -1, 0, 0},
        {TAG_TIME, 5, -1, 1, 0}, // date/time check: Time only with the date/time format
        {TAG_TIME, 'e', -1, 1, 1},
        {TAG_TIME, 5, -1, 0, 1}, // no check asked
        {TAG_REAL, 'e', -1, 1, 0},
        {TAG_DINT, 'e', -1, 1, 1},
        {TAG_BOOL, 0, -1, 1, 1}, // the bit element's format 0 is no date/time format
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "code " << int(r.code) << " format " << int(r.format) << " bit " << r.bit);
        EXPECT_EQ(h.ValidateType(r.code, r.format, r.bit, r.checkDateTime), r.expected);
    }
}

TEST(CTagHandle, ConfirmTypeCorrectsLengthAndFormat) {
    TestHandle h;
    struct Row {
        unsigned char code, length, format;
        int bit;
        int expected;
        unsigned char length2, format2;
    };
    // ConfirmType returns 1 when length and format already fit the code, and 0 when it had to
    // rewrite them or the bit rule fails. For example, a Byte with length 2 and format 1 yields 0
    // and becomes length 1, format 3. Signed codes force format 1 and unsigned codes force format
    // 2, but both keep format 3.
    const Row rows[] = {
        // bit elements (length 0): nothing changes
        {TAG_BOOL, 0, 7, -1, 1, 0, 7},
        {TAG_BOOL, 0, 7, 2, 0, 0, 7},
        {TAG_INT, 0, 7, 2, 1, 0, 7},
        {TAG_INT, 0, 7, -1, 0, 0, 7},
        // outside the elementary range
        {TAG_BOOL, 3, 9, -1, 1, 3, 9},
        {TAG_STRUCT, 3, 9, -1, 1, 3, 9},
        // fixed pairs
        {TAG_BYTE, 1, 3, -1, 1, 1, 3},
        {TAG_BYTE, 2, 1, -1, 0, 1, 3},
        {TAG_REAL, 1, 1, -1, 0, 2, 5},
        {TAG_REAL, 2, 5, -1, 1, 2, 5},
        {TAG_LREAL, 2, 5, -1, 0, 6, 5},
        {TAG_STRING, 3, 254, -1, 1, 3, 254},
        {TAG_STRING, 3, 1, -1, 0, 255, 254},
        // length only
        {TAG_DWORD, 2, 9, -1, 1, 2, 9},
        {TAG_DWORD, 1, 9, -1, 0, 2, 9},
        {TAG_LWORD, 2, 9, -1, 0, 6, 9},
        // Word
        {TAG_WORD, 1, 1, -1, 1, 1, 1},
        {TAG_WORD, 2, 1, -1, 0, 1, 1},
        {TAG_WORD, 1, 5, -1, 0, 1, 2},
        // signed
        {TAG_DINT, 2, 2, -1, 0, 2, 1},
        {TAG_DINT, 2, 1, -1, 1, 2, 1},
        {TAG_INT, 2, 1, -1, 0, 1, 1},
        {TAG_SINT, 1, 5, -1, 0, 1, 1},
        {TAG_LINT, 6, 0, -1, 0, 6, 1},
        {TAG_LINT, 6, 3, -1, 1, 6, 3},
        // unsigned
        {TAG_UINT, 1, 1, -1, 0, 1, 2},
        {TAG_UDINT, 1, 2, -1, 0, 2, 2},
        {TAG_ULINT, 6, 6, -1, 0, 6, 2},
        {TAG_TIMER, 1, 2, -1, 1, 1, 2},
        {TAG_COUNTER, 1, 5, -1, 0, 1, 2},
        {TAG_USINT, 1, 3, -1, 1, 1, 3},
        // left alone
        {TAG_TIME, 9, 9, -1, 1, 9, 9},
        {TAG_WSTRING, 9, 9, -1, 1, 9, 9},
        {TAG_POINTER, 9, 9, -1, 1, 9, 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "code " << int(r.code) << " length " << int(r.length)
                                          << " format " << int(r.format));
        // The copies are needed because ConfirmType writes its corrections through these
        // references, while the table rows are const.
        unsigned char length = r.length, format = r.format;
        EXPECT_EQ(h.ConfirmType(r.code, length, format, r.bit), r.expected);
        EXPECT_EQ(int(length), int(r.length2));
        EXPECT_EQ(int(format), int(r.format2));
    }
}

TEST(CTagHandle, ConfirmTypeByReference) {
    auto h = MakeHandle({"P/", "P.r : Real", "P.w : Word", "P.Motör : DInt", "P.a[0..3] : Int"});
    unsigned char length = 1, format = 1;
    // The name exists, but length 1 and format 1 do not fit a Real. The call rewrites them to 2
    // and 5 and returns null, so the retry with the corrected values finds the node.
    EXPECT_EQ(h->ConfirmType(L"P.r", length, format), nullptr);
    EXPECT_EQ(int(length), 2);
    EXPECT_EQ(int(format), 5);
    // A "7@" prefix in front of the name still resolves to P.r.
    EXPECT_EQ(h->ConfirmType(L"7@P.r", length, format), FindNode(*h, "P.r"));

    length = 0; // bit element: a Word needs a bit
    // With length 0 the request is a bit element. A Word resolves only when a bit suffix such as
    // ".4" is given, and the node returned is the Word itself, not a bit child.
    EXPECT_EQ(h->ConfirmType(L"P.w.4", length, format), FindNode(*h, "P.w"));
    EXPECT_EQ(h->ConfirmType(L"P.w", length, format), nullptr);

    length = 2, format = 1;
    // The same two-call pattern applies to arrays. The first call corrects length 2 to 1 for Int
    // and returns null, and the second call returns the array node.
    EXPECT_EQ(h->ConfirmType(L"P.a[2]", length, format), nullptr); // Int wants length 1
    EXPECT_EQ(h->ConfirmType(L"P.a[2]", length, format), FindNode(*h, "P.a"));
    // Index 4 lies outside 0..3, so the lookup fails even though the array exists.
    EXPECT_EQ(h->ConfirmType(L"P.a[4]", length, format), nullptr);
    EXPECT_EQ(h->ConfirmType(L"P.none", length, format), nullptr);
    EXPECT_EQ(h->ConfirmType(L"", length, format), nullptr);
    EXPECT_EQ(h->ConfirmType(static_cast<const wchar_t*>(nullptr), length, format), nullptr);

    // Length 2 and format 1 already fit DInt, so every call below succeeds on the first try and
    // only the name encoding decides the result.
    length = 2, format = 1;
    CTagNode* motor = FindNode(*h, "P.Motör");
    // Code page 1 takes the name as UTF-8 bytes, and those bytes spell the node's name.
    EXPECT_EQ(h->ConfirmType(1, "P.Mot\xC3\xB6r", length, format), motor);
    EXPECT_EQ(h->ConfirmType("P.Mot\xF6r", length, format), motor); // code page 0 (1252)
    // Under code page 0 the two UTF-8 bytes are read as two separate characters, so the name no
    // longer matches.
    EXPECT_EQ(h->ConfirmType(0, "P.Mot\xC3\xB6r", length, format), nullptr);
}

TEST(CTagHandle, NodeSizeIsOneElement) {
    // The size= attribute gives the whole node's size. GetNodeSize divides it by the element
    // count: 40 over ten DInts gives 4, and 20 over 2×5 Ints gives 2. P.z has reversed bounds and
    // so no elements, and its size of 12 comes back unchanged.
    auto h = MakeHandle({
        "P/", "P.a[0..9] : DInt size=40", "P.m[1..2,0..4] : Int size=20", "P.s : Int size=2",
        "P.z[5..3] : Int size=12", // no element between the bounds
    });
    EXPECT_EQ(CTagHandle::GetNodeSize(FindNode(*h, "P.a")), 4u);
    EXPECT_EQ(CTagHandle::GetNodeSize(FindNode(*h, "P.m")), 2u);
    EXPECT_EQ(CTagHandle::GetNodeSize(FindNode(*h, "P.s")), 2u);
    EXPECT_EQ(CTagHandle::GetNodeSize(FindNode(*h, "P.z")), 12u);
    EXPECT_EQ(CTagHandle::GetNodeSize(nullptr), 0u);
}

TEST(CTagHandle, EvalOffsetGivesRowMajorElementAndCount) {
    auto h = MakeHandle({"P/", "P.m[1..3,0..4] : Int", "P.a[2..5] : Int", "P.s : Int"});
    CTagNode* m = FindNode(*h, "P.m");
    // The third index entry is unused because the node has only two dimensions. SetDimension
    // returns the number of dimensions it set.
    const u16 index[3] = {2, 3, 0};
    ASSERT_EQ(CTagHandle::SetDimension(m, 2, index, nullptr, nullptr), 2);
    int offset = -1, count = -1;
    // The offset is computed row-major from the lower bounds: (2-1)*5 + (3-0) = 8. The count is
    // 3*5 = 15 elements, and the return value is the number of dimensions.
    EXPECT_EQ(CTagHandle::EvalOffset(m, &offset, &count), 2);
    EXPECT_EQ(offset, 8);
    EXPECT_EQ(count, 15);

    CTagNode* a = FindNode(*h, "P.a");
    const u16 last[3] = {5, 0, 0};
    CTagHandle::SetDimension(a, 1, last, nullptr, nullptr);
    // For a[2..5], index 5 gives offset 5-2 = 3, and the four elements between the bounds give
    // count 4.
    EXPECT_EQ(CTagHandle::EvalOffset(a, &offset, &count), 1);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(count, 4);

    // The sentinel 77 shows that EvalOffset writes neither output for a scalar and reports this
    // with a result below 1.
    offset = count = 77;
    EXPECT_LT(CTagHandle::EvalOffset(FindNode(*h, "P.s"), &offset, &count), 1);
    EXPECT_EQ(offset, 77);
    EXPECT_EQ(count, 77);
}

TEST(CTagHandle, AddSizeKeepsTwoValues) {
    TestHandle h;
    // The flag selects one of two independent values, and both start at 0.
    EXPECT_EQ(h.AddSize(false), 0u);
    EXPECT_EQ(h.AddSize(true), 0u);
    h.SetAddSize(5, false);
    h.SetAddSize(9, true);
    EXPECT_EQ(h.AddSize(false), 5u);
    EXPECT_EQ(h.AddSize(true), 9u);
}

TEST(CTagHandle, IsAccessibleOnlyForElementaryLeaves) {
    auto h =
        MakeHandle({"P/", "P.x : Int", "P.s : Struct", "P.s.b : Bool", "P.f/", "P.u : Unknown"});
    // A leaf with an elementary type is accessible even inside a struct (P.s.b), while folders,
    // structs, unknown types and null are not.
    EXPECT_EQ(h->IsAccessible(FindNode(*h, "P")), 0);
    EXPECT_EQ(h->IsAccessible(FindNode(*h, "P.x")), 1);
    EXPECT_EQ(h->IsAccessible(FindNode(*h, "P.s")), 0);
    EXPECT_EQ(h->IsAccessible(FindNode(*h, "P.s.b")), 1);
    EXPECT_EQ(h->IsAccessible(FindNode(*h, "P.f")), 0); // empty folder
    EXPECT_EQ(h->IsAccessible(FindNode(*h, "P.u")), 0); // unknown type: no value class
    EXPECT_EQ(h->IsAccessible(nullptr), 0);
}
