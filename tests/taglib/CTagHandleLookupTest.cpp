// Lookup, offsets, resolution, text forms, enumeration and filtering of the tag handle.
#include "HandleBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using testsupport::FindNode;
using testsupport::MakeHandle;
using testsupport::TestHandle;

namespace {

// One tree for many tests: scalars, a Bool and a String, one- and two-dimensional arrays, an array
// of structs with a member, nested arrays, a name with a space, a non-ASCII name, a name differing
// from another only in case, and a same-named leaf under a second top node.
std::unique_ptr<TestHandle> MakePlant() {
    return MakeHandle({
        "Main/",
        "Main.Motor : Int",
        "Main.Speed : DInt",
        "Main.Flag : Bool",
        "Main.Name : String",
        "Main.w : Word",
        "Main.t : Time",
        "Main.a[0..9] : DInt",
        "Main.m[1..3,0..4] : Int",
        "Main.arr[0..4] : Struct",
        "Main.arr.b : Word",
        "Main.outer[0..3] : Struct",
        "Main.outer.inner[0..4] : Int",
        "Main.with space : Int",
        "Main.Motör : Real",
        "Main.motor : LReal",
        "GVL/",
        "GVL.Motor : UDInt",
    });
}

// Name of the node with its subscripts ("arr[4]").
std::wstring DimName(CTagNode* node) {
    // A first argument of 1 adds the node's current subscripts, so the text shows which element
    // earlier lookups left selected.
    const wchar_t* text = node ? node->GetNameText(1, nullptr, nullptr, 0) : nullptr;
    return text ? text : L"<null>";
}

class Lookup : public ::testing::Test {
protected:
    // One plant serves the whole suite. Its tests pass 0 as LookupTagAddress's last argument,
    // which leaves current subscripts unchanged (see LookupSetDims); tests that select elements
    // build their own tree.
    static void SetUpTestSuite() { plant = MakePlant().release(); }
    static void TearDownTestSuite() {
        delete plant;
        plant = nullptr;
    }
    static TestHandle* plant;
};
TestHandle* Lookup::plant = nullptr;

} // namespace

TEST_F(Lookup, FindsReferencesAndRejectsBadOnes) {
    struct Row {
        const wchar_t* tag;
        const char* node; // expected node path, null for no node
        int bit;
        int nameLen;
    };
    // Each row gives the expected node path, the bit (-1 when the reference has none) and nameLen.
    // nameLen counts the reference after any "station@" prefix and without the bit suffix:
    // "Main.a[9].31" gives 9 for "Main.a[9]". A trailing dot gives bit 0, and "Main.Speed.32"
    // fails because a DInt has bits 0..31.
    const Row rows[] = {
        {L"Main.Motor", "Main.Motor", -1, 10},
        {L"2@Main.Motor", "Main.Motor", -1, 10},
        {L"{PLC}3@Main.Motor", "Main.Motor", -1, 10},
        {L"main.motor", nullptr, 0, 0}, // names match exactly
        {L"Main.motor", "Main.motor", -1, 10},
        {L"GVL.Motor", "GVL.Motor", -1, 9},
        {L"Main", "Main", -1, 4},
        {L"Main.Speed.31", "Main.Speed", 31, 10},
        {L"Main.Speed.32", nullptr, 0, 0}, // beyond a DInt
        {L"Main.Motor.", "Main.Motor", 0, 10},
        {L"Main.Motor.64", nullptr, 0, 0}, // no bit: a member "64" that does not exist
        {L"Main.Flag", "Main.Flag", -1, 9},
        {L"Main.Flag.0", nullptr, 0, 0}, // Bool takes no bit suffix
        {L"Main.Name.1", nullptr, 0, 0},
        {L"Main.a[3]", "Main.a", -1, 9},
        {L"Main.a[9].31", "Main.a", 31, 9},
        {L"Main.a[10]", nullptr, 0, 0},
        {L"Main.a", nullptr, 0, 0}, // one subscript needed
        {L"Main.a[1,1]", nullptr, 0, 0},
        {L"Main.m[2,4]", "Main.m", -1, 11},
        {L"Main.m[0,4]", nullptr, 0, 0}, // below the lower bound
        {L"Main.m[2]", nullptr, 0, 0},
        {L"Main.arr[2].b", "Main.arr.b", -1, 13},
        {L"Main.arr[2].b.15", "Main.arr.b", 15, 13},
        {L"Main.arr[5].b", nullptr, 0, 0},
        {L"Main.arr.b", nullptr, 0, 0},
        {L"Main.with space", "Main.with space", -1, 15},
        {L"Main.Motör", "Main.Motör", -1, 10},
        {L"Main.Nope", nullptr, 0, 0},
        {L"", nullptr, 0, 0},
        {L"5@", nullptr, 0, 0},
        {L"Main.a[x]", nullptr, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "tag " << testing::PrintToString(std::wstring(r.tag)));
        // -7 shows whether the lookup wrote the outputs at all.
        int nameLen = -7, bit = -7;
        CTagNode* node = plant->LookupTagAddress(r.tag, &nameLen, &bit, 0);
        // For references that must fail, only the null node is checked, not bit or nameLen.
        if (!r.node) {
            EXPECT_EQ(node, nullptr);
            continue;
        }
        EXPECT_EQ(node, FindNode(*plant, r.node));
        EXPECT_EQ(bit, r.bit);
        EXPECT_EQ(nameLen, r.nameLen);
    }
    // A null reference with null outputs gives null rather than a crash.
    EXPECT_EQ(plant->LookupTagAddress(static_cast<const wchar_t*>(nullptr), nullptr, nullptr, 0),
              nullptr);
}

// Eight-bit references are converted before lookup: with a leading code page of 1 the bytes are
// read as UTF-8, and with 0 or no code page argument in the form where 0xF6 alone is the ö. Each
// form fails on the other's bytes.
TEST_F(Lookup, EightBitFormsConvertByCodePage) {
    CTagNode* motor = FindNode(*plant, "Main.Motör");
    ASSERT_NE(motor, nullptr);
    EXPECT_EQ(plant->LookupTagAddress("Main.Mot\xF6r", nullptr, nullptr, 0), motor);
    EXPECT_EQ(plant->LookupTagAddress(0, "Main.Mot\xF6r", nullptr, nullptr, 0), motor);
    EXPECT_EQ(plant->LookupTagAddress(1, "Main.Mot\xC3\xB6r", nullptr, nullptr, 0), motor);
    EXPECT_EQ(plant->LookupTagAddress(0, "Main.Mot\xC3\xB6r", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(plant->LookupTagAddress(1, "Main.Mot\xF6r", nullptr, nullptr, 0), nullptr);
    int bit = 0;
    // ValidateTagAddress converts the same way; format 5 accepts the whole Real.
    EXPECT_EQ(plant->ValidateTagAddress(1, "Main.Mot\xC3\xB6r", 5, 1, &bit), motor);
    EXPECT_EQ(plant->ValidateTagAddress("Main.Mot\xF6r", 5, 1, &bit), motor);
    EXPECT_EQ(plant->LookupTagAddress(static_cast<const char*>(nullptr), nullptr, nullptr, 0),
              nullptr);
}

// Narrow references are limited to 255 bytes: the wide form is always found, while the narrow
// forms at 256 and 300 bytes give null. "@Main.Motor" is 11 characters, hence total - 11 for the
// prefix.
TEST_F(Lookup, EightBitReferencesOver255CharactersGiveNull) {
    CTagNode* node = FindNode(*plant, "Main.Motor");
    for (size_t total : {255u, 256u, 300u}) {
        std::string tag = std::string(total - 11, 'x') + "@Main.Motor";
        ASSERT_EQ(tag.size(), total);
        std::wstring wide(tag.begin(), tag.end());
        EXPECT_EQ(plant->LookupTagAddress(wide.c_str(), nullptr, nullptr, 0), node) << total;
        CTagNode* expected = total <= 255 ? node : nullptr;
        EXPECT_EQ(plant->LookupTagAddress(tag.c_str(), nullptr, nullptr, 0), expected) << total;
        EXPECT_EQ(plant->LookupTagAddress(1, tag.c_str(), nullptr, nullptr, 0), expected);
        int result = 5;
        // A shift of 0 at level 0 gives the reference back unchanged when it fits.
        const char* moved = plant->GetTagOffsetAddress(1, tag.c_str(), 0, 0, &result, nullptr, 0);
        if (total <= 255) {
            EXPECT_STREQ(moved, tag.c_str());
        } else {
            EXPECT_EQ(moved, nullptr);
        }
    }
}

// With 1 as the last argument the reference's subscripts become the node's current ones; with 0
// the array keeps index 0.
TEST(LookupSetDims, SubscriptsOfTheReferenceBecomeCurrent) {
    auto h = MakePlant();
    CTagNode* arr = FindNode(*h, "Main.arr");
    ASSERT_NE(h->LookupTagAddress(L"Main.arr[4].b", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(DimName(arr), L"arr[0]");
    ASSERT_NE(h->LookupTagAddress(L"Main.arr[4].b", nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(DimName(arr), L"arr[4]");
    ASSERT_NE(h->LookupTagAddress(L"Main.m[3,2]", nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(DimName(FindNode(*h, "Main.m")), L"m[3,2]");
    // A failed lookup changes nothing.
    EXPECT_EQ(h->LookupTagAddress(L"Main.arr[9].b", nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(DimName(arr), L"arr[4]");
    // Also when only the bit is beyond the type (b is a Word).
    EXPECT_EQ(h->LookupTagAddress(L"Main.arr[2].b.16", nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(DimName(arr), L"arr[4]");
    int result = 0;
    // "b.16" is past a Word's 16 bits, so the reference itself is invalid and result is -1.
    EXPECT_EQ(h->GetTagOffsetAddress(L"Main.arr[1].b.16", 1, 0, &result, nullptr, 0), nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(DimName(arr), L"arr[4]");
    int bit = -1;
    ASSERT_NE(h->LookupTagAddress(L"Main.arr[2].b.15", nullptr, &bit, 1), nullptr);
    EXPECT_EQ(bit, 15);
    EXPECT_EQ(DimName(arr), L"arr[2]");
}

// The tree is a folder P holding x : Int, then a second P (a Struct) holding y and a DInt x. "P.y"
// exists only under the second P, while "P.x" resolves under the first P because the walk reaches
// it first.
TEST(LookupDuplicates, FirstCompletePathWinsInWalkOrder) {
    // Two nodes named P: only the second has the member; the walk finds it there.
    auto h = MakeHandle({"P/", "P.x : Int", "P : Struct dup", "P.y : Int", "P.x : DInt dup"});
    // The first P is the root, and its first child is the Int x.
    CTagNode* firstX = h->GetRoot()->GetChild();
    CTagNode* y = FindNode(*h, "P.y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(h->LookupTagAddress(L"P.y", nullptr, nullptr, 0), y);
    EXPECT_EQ(h->LookupTagAddress(L"P.x", nullptr, nullptr, 0), firstX);
    // The base type confirms that the Int x was found, not the DInt.
    EXPECT_EQ(CTagHandle::GetBaseType(firstX), TAG_INT);
}

// The search index follows renames through SetText, reordering through Sort, nodes added behind
// the handle followed by UpdateSize or InvalidateIndex, and Clear.
TEST(LookupIndex, FollowsTreeChangesMadeThroughTheHandle) {
    auto h = MakeHandle({"A/", "A.b : Int", "C/", "C.d : Int"});
    ASSERT_NE(h->LookupTagAddress(L"A.b", nullptr, nullptr, 0), nullptr);

    h->SetText(L"Renamed", FindNode(*h, "A"));
    EXPECT_EQ(h->LookupTagAddress(L"A.b", nullptr, nullptr, 0), nullptr);
    EXPECT_NE(h->LookupTagAddress(L"Renamed.b", nullptr, nullptr, 0), nullptr);

    h->Sort(0, 1); // C before Renamed now
    // After this Sort, Renamed is the root's first node; after the next one C is, and C.d is still
    // found.
    EXPECT_EQ(h->GetNameTextRef(h->GetRoot()), std::wstring(L"Renamed"));
    h->Sort(1, 1);
    EXPECT_EQ(h->GetNameTextRef(h->GetRoot()), std::wstring(L"C"));
    EXPECT_NE(h->LookupTagAddress(L"C.d", nullptr, nullptr, 0), nullptr);

    // A loader adding nodes and then recounting.
    testsupport::AddTag(*h, FindNode(*h, "C"), L"e", TAG_INT);
    h->UpdateSize();
    EXPECT_NE(h->LookupTagAddress(L"C.e", nullptr, nullptr, 0), nullptr);
    testsupport::AddTag(*h, FindNode(*h, "C"), L"f", TAG_INT);
    h->InvalidateIndex();
    EXPECT_NE(h->LookupTagAddress(L"C.f", nullptr, nullptr, 0), nullptr);

    h->Clear();
    // After Clear no old path is found.
    EXPECT_EQ(h->LookupTagAddress(L"C.d", nullptr, nullptr, 0), nullptr);
}

// The chain n0 … n31 is 32 levels deep with an Int at the bottom. References with up to 30 name
// parts (i up to 29) are found; the 31- and 32-part ones are not.
TEST(LookupDepth, PathsBeyondThirtyLevelsAreNotFound) {
    std::vector<std::string> lines;
    std::string path = "n0";
    lines.push_back(path + "/");
    for (int i = 1; i < 32; ++i) {
        path += ".n" + std::to_string(i);
        lines.push_back(path + (i == 31 ? " : Int" : "/"));
    }
    auto h = MakeHandle(lines);
    std::wstring ref = L"n0";
    for (int i = 1; i < 32; ++i) {
        ref += L".n" + std::to_wstring(i);
        CTagNode* node = h->LookupTagAddress(ref.c_str(), nullptr, nullptr, 0);
        if (i < 30)
            EXPECT_NE(node, nullptr) << i;
        else
            EXPECT_EQ(node, nullptr) << i; // levels 30 and 31 are never walked
    }
}

// Format 0 takes Bools and bit references but refuses a whole Int. Format 5 takes whole Ints and
// Strings but refuses Bools and bits. Format 5 refuses the Time only when checkDateTime is 1,
// while 'e' accepts it then. Out-of-range bits and subscripts fail under any format.
TEST_F(Lookup, ValidateTagAddressBySettings) {
    struct Row {
        const wchar_t* tag;
        unsigned char format;
        int checkDateTime;
        bool found;
        int bit;
    };
    const Row rows[] = {
        {L"Main.Flag", 0, 0, true, -1},   {L"Main.Flag", 5, 0, false, 0},
        {L"Main.Motor.3", 0, 0, true, 3}, {L"Main.Motor.3", 5, 0, false, 0},
        {L"Main.Motor", 0, 0, false, 0},  {L"Main.Motor", 5, 0, true, -1},
        {L"Main.Name", 5, 0, true, -1},   {L"Main.Name", 0, 0, false, 0},
        {L"Main.t", 'e', 1, true, -1},    {L"Main.t", 5, 1, false, 0},
        {L"Main.t", 5, 0, true, -1},      {L"Main.Speed.40", 0, 0, false, 0},
        {L"Main.a[2].5", 0, 1, true, 5},  {L"Main.a[12].5", 0, 1, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << testing::PrintToString(std::wstring(r.tag)) << " " << int(r.format));
        int bit = -7;
        CTagNode* node = plant->ValidateTagAddress(r.tag, r.format, r.checkDateTime, &bit);
        EXPECT_EQ(node != nullptr, r.found);
        if (r.found) {
            EXPECT_EQ(bit, r.bit);
        }
    }
}

// Level 0 moves the bit if there is one, else the innermost array level; level n moves array level
// n counting from the innermost. result is 1 when moved, 0 when the move leaves the bounds (text
// unchanged) and -1 for an unknown reference. For example, "a[1].30" plus 3 bits: a DInt has 32,
// so 30 + 3 = 33 carries into element 2 at bit 1. "m[1,4]" plus 1 wraps 4 to 0 and carries into
// the first index. Moves never carry from inner into outer arrays.
TEST(OffsetAddress, MovesElementsBitsAndArrayLevels) {
    auto h = MakePlant();
    struct Row {
        const wchar_t* tag;
        int shift, level;
        int result;
        const wchar_t* text; // null for a null answer
    };
    const Row rows[] = {
        {L"2@Main.a[3]", 2, 1, 1, L"2@Main.a[5]"},
        {L"2@Main.a[3]", 7, 1, 0, L"2@Main.a[3]"}, // beyond 9: reference unchanged
        {L"2@Main.a[3]", -3, 0, 1, L"2@Main.a[0]"},
        {L"2@Main.a[3]", -4, 0, 0, L"2@Main.a[3]"},
        {L"Main.w.3", 4, 0, 1, L"Main.w.7"},
        {L"Main.w.3", 13, 0, 0, L"Main.w.3"},       // past bit 15 of a single word
        {L"Main.w.3", 4, 1, 0, L"Main.w.3"},        // no array level to move
        {L"Main.a[1].30", 3, 0, 1, L"Main.a[2].1"}, // bits run on into the next element
        {L"Main.a[0].2", -3, 0, 0, L"Main.a[0].2"},
        {L"Main.a[1].30", 1, 1, 1, L"Main.a[2].30"}, // level 1 moves elements, bit kept
        {L"Main.m[1,4]", 1, 1, 1, L"Main.m[2,0]"},
        {L"Main.m[3,4]", 1, 1, 0, L"Main.m[3,4]"},
        {L"Main.arr[2].b", 1, 0, 1, L"Main.arr[3].b"}, // no bit, no dims: the array above
        {L"Main.arr[2].b", 3, 0, 0, L"Main.arr[2].b"},
        {L"Main.outer[1].inner[4]", 1, 1, 0, L"Main.outer[1].inner[4]"},
        {L"Main.outer[1].inner[3]", 1, 1, 1, L"Main.outer[1].inner[4]"},
        {L"Main.outer[1].inner[4]", 2, 2, 1, L"Main.outer[3].inner[4]"},
        {L"Main.outer[1].inner[4]", 1, 3, 0, L"Main.outer[1].inner[4]"},
        {L"Main.Motor", 0, 0, 1, L"Main.Motor"},
        {L"Main.Motor", 1, 0, 0, L"Main.Motor"},
        {L"Main.Nope", 1, 0, -1, nullptr},
        {L"Main.a[10]", 1, 0, -1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(r.tag)) << " shift "
                                        << r.shift << " level " << r.level);
        // result starts at 99 so a missing write would show; the buffer holds 64 characters and
        // the room given is 63.
        int result = 99;
        wchar_t out[64];
        const wchar_t* text = h->GetTagOffsetAddress(r.tag, r.shift, r.level, &result, out, 63);
        EXPECT_EQ(result, r.result);
        if (!r.text) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        // A successful answer is written into the caller's buffer and that buffer is returned.
        EXPECT_EQ(text, static_cast<const wchar_t*>(out));
        EXPECT_EQ(std::wstring(text), r.text);
    }
}

// With a null buffer the answer goes to the class-wide m_OffsetBufW or m_OffsetBufM; the station
// prefix is kept, and a shift of 0 returns UTF-8 and code-page-0 forms unchanged.
TEST(OffsetAddress, DefaultBufferAndEightBitForms) {
    auto h = MakePlant();
    int result = 0;
    const wchar_t* wide = h->GetTagOffsetAddress(L"9@Main.a[3]", 1, 0, &result, nullptr, 0);
    EXPECT_EQ(wide, static_cast<const wchar_t*>(CTagHandle::m_OffsetBufW));
    EXPECT_EQ(std::wstring(wide), L"9@Main.a[4]");

    const char* narrow = h->GetTagOffsetAddress("9@Main.a[3]", 2, 0, &result, nullptr, 0);
    EXPECT_EQ(narrow, static_cast<const char*>(CTagHandle::m_OffsetBufM));
    EXPECT_STREQ(narrow, "9@Main.a[5]");
    char out[32];
    EXPECT_STREQ(h->GetTagOffsetAddress(1, "Main.Mot\xC3\xB6r", 0, 0, &result, out, 31),
                 "Main.Mot\xC3\xB6r");
    EXPECT_STREQ(h->GetTagOffsetAddress(0, "Main.Mot\xF6r", 0, 0, &result, out, 31),
                 "Main.Mot\xF6r");
    // An unknown reference gives null and result -1 in the narrow form too.
    EXPECT_EQ(h->GetTagOffsetAddress("nowhere", 1, 0, &result, out, 31), nullptr);
    EXPECT_EQ(result, -1);

    // Chained moves: the reference is the previous answer in the class-wide buffer.
    const wchar_t* next = h->GetTagOffsetAddress(L"4@Main.a[7]", 1, 0, &result, nullptr, 0);
    next = h->GetTagOffsetAddress(next, 1, 0, &result, nullptr, 0);
    EXPECT_EQ(std::wstring(next), L"4@Main.a[9]");
    next = h->GetTagOffsetAddress(next, 1, 0, &result, nullptr, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::wstring(next), L"4@Main.a[9]");
}

TEST(OffsetAddress, TextThatDoesNotFitGivesNullAndKeepsSubscripts) {
    const std::string longName(240, 'L');
    auto h = MakeHandle({"Main/", ("Main." + longName + "[0..9] : Int").c_str()});
    CTagNode* node = FindNode(*h, "Main." + longName);
    ASSERT_NE(node, nullptr);
    const std::wstring ref = L"Main." + std::wstring(longName.begin(), longName.end()) + L"[3]";
    const std::wstring station(20, L'S');
    int result = 99;
    // 20 + 1 + 249 characters: more than the 256 of the default buffer.
    EXPECT_EQ(h->GetTagOffsetAddress((station + L"@" + ref).c_str(), 1, 1, &result, nullptr, 0),
              nullptr);
    // result is 0 although a[3] could move to a[4], because the text does not fit.
    EXPECT_EQ(result, 0);
    u16 index[3];
    // The node's subscript stays at the referenced 3, not the 4 whose text did not fit.
    EXPECT_EQ(CTagHandle::GetDimension(node, index, nullptr, nullptr), 1);
    EXPECT_EQ(index[0], 3);

    wchar_t small[8];
    // A room of 7 with an unknown reference gives null.
    EXPECT_EQ(h->GetTagOffsetAddress(L"Main.nothing.x", 1, 1, &result, small, 7), nullptr);
    // An unchanged copy that does not fit is refused too.
    const std::wstring shortRef =
        L"Main." + std::wstring(longName.begin(), longName.end()) + L"[9]";
    // [9] cannot move, so the answer would be the unchanged reference, which is longer than 7 and
    // is refused with result 0.
    EXPECT_EQ(h->GetTagOffsetAddress(shortRef.c_str(), 1, 1, &result, small, 7), nullptr);
    EXPECT_EQ(result, 0);
    // It fits the caller's larger room.
    std::vector<wchar_t> big(400);
    const wchar_t* text =
        h->GetTagOffsetAddress((station + L"@" + ref).c_str(), 1, 1, &result, big.data(), 399);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::wstring(text),
              station + L"@Main." + std::wstring(longName.begin(), longName.end()) + L"[4]");
}

TEST(OffsetAddress, EightBitTextThatDoesNotFitIsAFailureAndKeepsSubscripts) {
    // 130 characters of two UTF-8 bytes each: the wide answer fits, its bytes do not.
    std::string wideName;
    // 130 two-byte characters make a 260-byte UTF-8 name, past the 256 of the class-wide narrow
    // buffer.
    for (int i = 0; i < 130; ++i)
        wideName += "\xC3\xB6";
    auto h =
        MakeHandle({"Main/", "Main.a[0..9] : Int", ("Main." + wideName + "[0..9] : Int").c_str()});
    struct Row {
        std::string tag;
        std::string node;
        int room; // with a null buffer when negative (the class-wide one)
    };
    const Row rows[] = {
        {"Main.a[3]", "Main.a", 8}, // "Main.a[4]" is 9 bytes
        {"Main." + wideName + "[3]", "Main." + wideName, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.room);
        CTagNode* node = FindNode(*h, r.node);
        ASSERT_NE(node, nullptr);
        char out[16];
        int result = 99;
        // Code page 1 reads and writes UTF-8; both rows must give null with result 0 and leave the
        // selected index at 3.
        EXPECT_EQ(h->GetTagOffsetAddress(1, r.tag.c_str(), 1, 0, &result,
                                         r.room < 0 ? nullptr : out, r.room < 0 ? 0 : r.room),
                  nullptr);
        EXPECT_EQ(result, 0);
        u16 index[3] = {0, 0, 0};
        EXPECT_EQ(CTagHandle::GetDimension(node, index, nullptr, nullptr), 1);
        EXPECT_EQ(index[0], 3);
    }
}

// The room argument also limits the class-wide buffers; room counts characters without the
// terminator, so "Prg.Motor[3]" fits a room of 12.
TEST(TextForms, RoomAlsoLimitsTheClassWideBuffers) {
    auto h = MakeHandle({"Prg/", "Prg.Motor[0..9] : Int"});
    // Selecting Motor[3] makes the name texts below include "[3]".
    CTagNode* m = h->LookupTagAddress(L"Prg.Motor[3]", nullptr, nullptr, 1);
    ASSERT_NE(m, nullptr);
    int len = 0, result = 0;
    // "Motor[3]" and "Prg.Motor[3]" are longer than a room of 6.
    EXPECT_EQ(h->GetNameTextM(m, 1, &len, nullptr, 6), nullptr);
    EXPECT_EQ(h->GetResolvedTextM(m, 1, &len, nullptr, 6, 0, 0), nullptr);
    EXPECT_EQ(h->ResolveAddress(m, nullptr, 6, &len, nullptr), nullptr);
    EXPECT_EQ(h->GetTagOffsetAddress(L"Prg.Motor[3]", 1, 0, &result, nullptr, 6), nullptr);
    // A room above 256 is 256 for them; a fitting text goes to the class-wide buffer.
    EXPECT_EQ(h->GetNameTextM(m, 1, &len, nullptr, 1000),
              static_cast<const char*>(CTagHandle::m_NameBufM));
    EXPECT_EQ(h->ResolveAddress(m, nullptr, 12, &len, nullptr),
              static_cast<const char*>(CTagHandle::m_ResolveBufM));
    EXPECT_STREQ(CTagHandle::m_ResolveBufM, "Prg.Motor[3]");
    EXPECT_EQ(h->GetTagOffsetAddress(L"Prg.Motor[3]", 1, 0, &result, nullptr, 12),
              static_cast<const wchar_t*>(CTagHandle::m_OffsetBufW));
    EXPECT_EQ(std::wstring(CTagHandle::m_OffsetBufW), L"Prg.Motor[4]");
    // "Prg.Motor[5]" is 12 bytes, more than a room of 6.
    EXPECT_EQ(h->GetTagOffsetAddress(1, "Prg.Motor[4]", 1, 0, &result, nullptr, 6), nullptr);
}

// The root App has mask 0x4000, which leaves it out of the resolved name, so a[2] resolves to
// "Prg.a[2]".
TEST(Resolve, FullNameWithSubscriptsLeavingOutHiddenNodes) {
    auto h = MakeHandle(
        {"App/ mask=0x4000", "App.Prg/", "App.Prg.a[0..3] : Int", "App.Prg.Mötor : Int"});
    CTagNode* a = h->LookupTagAddress(L"App.Prg.a[2]", nullptr, nullptr, 1);
    ASSERT_NE(a, nullptr);
    int outLen = 0;
    // info starts at 7 so that the zero offsets ResolveAddress writes here are visible.
    CTagDefinition::OffsetInfo info{7, 7};
    const char* text = h->ResolveAddress(a, nullptr, 0, &outLen, &info);
    EXPECT_EQ(text, static_cast<const char*>(CTagHandle::m_ResolveBufM));
    EXPECT_STREQ(text, "Prg.a[2]");
    // Unlike the lengths in NamesTypesAndAddressesInEachEncoding, outLen here counts the
    // terminator: 8 characters give 9.
    EXPECT_EQ(outLen, 9); // with the terminator
    EXPECT_EQ(info.BitOffset, 0);
    EXPECT_EQ(info.ByteOffset, 0);

    char out[16];
    // The non-ASCII name comes out in UTF-8, the handle's code page.
    EXPECT_STREQ(h->ResolveAddress(FindNode(*h, "App.Prg.Mötor"), out, 15, &outLen, nullptr),
                 "Prg.M\xC3\xB6tor"); // in the handle's code page (65001)
    // A room of 5 is too small for "Prg.a[2]", and a null node gives null.
    EXPECT_EQ(h->ResolveAddress(a, out, 5, nullptr, nullptr), nullptr);
    EXPECT_EQ(h->ResolveAddress(nullptr, out, 15, nullptr, nullptr), nullptr);
}

TEST(TextForms, NamesTypesAndAddressesInEachEncoding) {
    auto h =
        MakeHandle({"Prg/", "Prg.Mötor[1..4] : Real addr=%MD\xC3\xA4 comment=c", "Prg.f : Bool"});
    CTagNode* m = h->LookupTagAddress(L"Prg.Mötor[3]", nullptr, nullptr, 1);
    ASSERT_NE(m, nullptr);
    int len = 0;
    // len counts bytes without the terminator: M, two bytes for ö, "tor" and "[3]" make 9.
    EXPECT_STREQ(h->GetNameTextM(m, 1, &len, nullptr, 0), "M\xC3\xB6tor[3]");
    EXPECT_EQ(len, 9);
    char small[6];
    // 9 bytes do not fit a room of 5.
    EXPECT_EQ(h->GetNameTextM(m, 1, &len, small, 5), nullptr);
    // The last argument 0 selects code page 0, where ö takes one byte, so the 12 characters are 12
    // bytes.
    EXPECT_STREQ(h->GetResolvedTextM(m, 1, &len, nullptr, 0, 0, 0), "Prg.M\xF6tor[3]"); // cp 0
    EXPECT_EQ(len, 12);
    EXPECT_EQ(std::wstring(h->GetResolvedText(m, 0, nullptr, nullptr, 0, 1, 0)), L"Mötor");
    // A null node stands for the root.
    EXPECT_EQ(std::wstring(h->GetNameText(nullptr, 0, nullptr, nullptr, 0)), L"Prg"); // root
    EXPECT_EQ(std::wstring(h->GetNameTextRef(nullptr)), L"Prg");

    EXPECT_EQ(std::wstring(h->GetTypeText(m)), L"REAL");
    EXPECT_STREQ(h->GetTypeTextM(m), "REAL");
    // The address is stored as UTF-8 bytes: the narrow form returns them, the wide form decodes
    // them in the handle's code page, and GetAddrTextW with code page 0 reads each byte as its own
    // character.
    EXPECT_STREQ(h->GetAddrTextM(m), "%MD\xC3\xA4");
    EXPECT_EQ(std::wstring(h->GetAddrText(m)), L"%MDä");
    EXPECT_EQ(std::wstring(CTagHandle::GetAddrTextW(m, 0)), L"%MDÃ¤");
    // A node without an address and a folder without a type give null.
    EXPECT_EQ(h->GetAddrText(FindNode(*h, "Prg.f")), nullptr);
    EXPECT_EQ(h->GetTypeText(FindNode(*h, "Prg")), nullptr);
    EXPECT_EQ(h->GetCommentText(m), nullptr); // no comments in the base
}

TEST(TextForms, SetTextRenamesAndDropsTheRecord) {
    // The root "Prg" starts with an Int record; after SetText its base type is TAG_NOTYPE, so
    // renaming drops the record.
    auto h = MakeHandle({"Prg : Int", "Other/"});
    h->SetText(L"Application", nullptr);
    EXPECT_EQ(std::wstring(h->GetNameTextRef(nullptr)), L"Application");
    EXPECT_EQ(CTagHandle::GetBaseType(h->GetRoot()), TAG_NOTYPE);
    // SetTextM with code page 1 reads UTF-8; without a code page the bytes are read in code page
    // 0. Lookups follow both renames.
    h->SetTextM(1, "Gr\xC3\xBC\xC3\x9F", FindNode(*h, "Other"));
    EXPECT_NE(h->LookupTagAddress(L"Grüß", nullptr, nullptr, 0), nullptr);
    h->SetTextM("Gr\xFC\xDF", FindNode(*h, "Application"));
    EXPECT_EQ(h->LookupTagAddress(L"Application", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(h->GetNameTextRef(nullptr), std::wstring(L"Grüß"));

    // SetText with null text on a handle whose root has no payload must not crash, and the name
    // stays null.
    TestHandle empty; // no payload on the root: nothing to rename into view, no crash
    empty.SetText(nullptr, nullptr);
    EXPECT_EQ(empty.GetNameText(nullptr, 0, nullptr, nullptr, 0), nullptr);
}

// GetAllNodes lists nodes depth first: B, B.y, B.x, a, a.z, so index 2 is B.x and index 5 is past
// the end. The array and vector overloads give the same list.
TEST(Enumeration, AllNodesIndexAndSort) {
    auto h = MakeHandle({"B/", "B.y : Bool", "B.x : Int", "a/", "a.z : Int"});
    std::vector<CTagNode*> all(h->Size());
    ASSERT_EQ(h->GetAllNodes(all.data()), 5);
    std::vector<CTagNode*> list;
    EXPECT_EQ(h->GetAllNodes(&list), 5);
    EXPECT_EQ(list, all);
    EXPECT_EQ(h->GetNodeByIndex(0), h->GetRoot());
    EXPECT_EQ(h->GetNodeByIndex(2), FindNode(*h, "B.x"));
    EXPECT_EQ(h->GetNodeByIndex(5), nullptr);

    // With Bool leaves hidden, y drops out, so four nodes remain and B.x moves to index 1.
    h->SetMemSize(0x01); // hide Bool leaves
    EXPECT_EQ(h->GetAllNodes(all.data()), 4);
    EXPECT_EQ(h->GetNodeByIndex(1), FindNode(*h, "B.x"));
    h->SetMemSize(0);

    // The resulting order puts a before B and x before y at each level.
    h->Sort(1, 0);
    ASSERT_EQ(h->GetAllNodes(all.data()), 5);
    std::wstring order;
    for (CTagNode* n : all)
        order += std::wstring(n->GetNameTextRef()) + L" ";
    EXPECT_EQ(order, L"a z B x y ");

    // An empty handle lists no nodes and has no node at index 0.
    TestHandle empty;
    CTagNode* none[1] = {nullptr};
    EXPECT_EQ(empty.GetAllNodes(none), 0);
    EXPECT_EQ(empty.GetNodeByIndex(0), nullptr);
}

TEST(Enumeration, TreeInfoAndForwarders) {
    auto h = MakeHandle({"P/", "P.a[0..3,1..2] : Int", "P.s : Struct", "P.s.x : Bool", "P.f/"});
    // A temporary vector of Size() entries receives the nodes; only the walk's side effect is
    // wanted.
    h->GetAllNodes(std::vector<CTagNode*>(h->Size()).data()); // a walk sets the levels
    CTagDefinition::TreeInfo info{9, 9, 9};
    // An array leaf reports no child, its two dims and a value; a struct with a member and an
    // empty folder report no value.
    EXPECT_EQ(CTagHandle::GetTreeInfo(FindNode(*h, "P.a"), &info), 1);
    EXPECT_EQ(info.HasChild, 0);
    EXPECT_EQ(info.DimCount, 2);
    EXPECT_EQ(info.Accessible, 1);
    EXPECT_EQ(CTagHandle::GetTreeInfo(FindNode(*h, "P.s"), &info), 1);
    EXPECT_EQ(info.HasChild, 1);
    EXPECT_EQ(info.Accessible, 0);
    CTagHandle::GetTreeInfo(FindNode(*h, "P.f"), &info);
    EXPECT_EQ(info.Accessible, 0); // an empty folder holds no value
    // A null node gives -1.
    EXPECT_EQ(CTagHandle::GetTreeInfo(nullptr, &info), -1);

    CTagNode* p = h->GetRoot();
    // Child and sibling searches by text are case-sensitive.
    EXPECT_EQ(CTagHandle::GetChildByText(p, L"s", 0), FindNode(*h, "P.s"));
    EXPECT_EQ(CTagHandle::GetChildByText(p, L"S", 0), nullptr); // case-sensitive
    EXPECT_EQ(CTagHandle::GetNextByText(CTagHandle::GetChild(p), L"f", 0), FindNode(*h, "P.f"));
    EXPECT_EQ(CTagHandle::GetParent(FindNode(*h, "P.s.x")), FindNode(*h, "P.s"));
    EXPECT_EQ(CTagHandle::GetChild(nullptr), nullptr);
    EXPECT_EQ(CTagHandle::GetDimension(nullptr, nullptr, nullptr, nullptr), -1);
    const u16 idx[3] = {9, 9, 0};
    // Index 9 is past both upper bounds, so each is clamped to its upper bound (3 and 2); the call
    // returns the node's two dims, and a node without dims returns 0.
    EXPECT_EQ(CTagHandle::SetDimension(FindNode(*h, "P.a"), 2, idx, nullptr, nullptr), 2);
    EXPECT_EQ(DimName(FindNode(*h, "P.a")), L"a[3,2]"); // clamped to the bounds
    EXPECT_EQ(CTagHandle::SetDimension(FindNode(*h, "P.s"), 1, idx, nullptr, nullptr), 0);
}

// ---- FilterName ------------------------------------------------------------------------

namespace {
// out has Size() + 1 entries so every node fits; the result is the count followed by the kept
// names in order.
std::wstring Filtered(CTagHandle& h, const wchar_t* filter, int caseSensitive) {
    std::vector<CTagNode*> out(h.Size() + 1, nullptr);
    int n = h.FilterName(filter, out.data(), caseSensitive);
    std::wstring names = std::to_wstring(n) + L":";
    for (int i = 0; i < n; ++i)
        names += L" " + std::wstring(out[i]->GetNameTextRef());
    return names;
}
} // namespace

// Matching nodes are kept together with their ancestors, in walk order. "mot" matches Motor, which
// keeps its whole subtree; a key with dots matches along a path, keys separated by a space must
// all match, '*' is a wildcard, and an empty filter keeps all seven nodes.
TEST(Filter, KeepsMatchesWithTheirPaths) {
    auto h =
        MakeHandle({"Plant/", "Plant.Motor/", "Plant.Motor.Speed : Int", "Plant.Motor.Torque : Int",
                    "Plant.Pump/", "Plant.Pump.Speed : Int", "Plant.Valve : Bool"});
    struct Row {
        const wchar_t* filter;
        int caseSensitive;
        const wchar_t* expected;
    };
    const Row rows[] = {
        {L"speed", 0, L"5: Plant Motor Speed Pump Speed"},
        {L"speed", 1, L"0:"},
        {L"mot", 0, L"4: Plant Motor Speed Torque"}, // nothing left to match below Motor
        {L"xyz", 0, L"0:"},
        {L"*eed", 0, L"5: Plant Motor Speed Pump Speed"},
        {L"Val*", 1, L"2: Plant Valve"},
        {L"Motor.sp", 0, L"3: Plant Motor Speed"},
        {L"Plant.Pump.Speed", 1, L"3: Plant Pump Speed"},
        {L"Plant Valve", 1, L"2: Plant Valve"},
        {L"", 0, L"7: Plant Motor Speed Torque Pump Speed Valve"}, // no key: everything
    };
    for (const Row& r : rows)
        EXPECT_EQ(Filtered(*h, r.filter, r.caseSensitive), r.expected)
            << testing::PrintToString(std::wstring(r.filter));
}

TEST(Filter, DropsBranchesWhoseLeavesAreAllHidden) {
    auto h = MakeHandle({"Plant/", "Plant.Motor/", "Plant.Motor.Speed : Int", "Plant.Pump/",
                         "Plant.Pump.Speed : Int", "Plant.Valve : Bool"});
    // With Int leaves hidden, only the Bool branch can match.
    h->SetMemSize(0x04); // Int leaves hidden: Motor and Pump have nothing to show
    EXPECT_EQ(Filtered(*h, L"Val*", 1), L"2: Plant Valve");
}

TEST(Filter, TooManyKeysOrEmptyTreeGiveZero) {
    auto h = MakeHandle({"A : Int"});
    std::wstring filter;
    // 33 space-separated keys give no match at all.
    for (int i = 0; i < 33; ++i)
        filter += L"k ";
    EXPECT_EQ(Filtered(*h, filter.c_str(), 0), L"0:");
    TestHandle empty;
    CTagNode* out[1];
    // An empty tree gives zero.
    EXPECT_EQ(empty.FilterName(L"a", out, 0), 0);
}

// ---- Index against the walk ---------------------------------------------------------------

namespace {
// Builds random trees through AddTag and makes references from real node paths, changed at random:
// another name, a wrong subscript count, or an index one past the upper bound.
struct RandomTree {
    std::mt19937 rng;
    std::vector<CTagNode*> nodes;
    explicit RandomTree(unsigned seed) : rng(seed) {}

    // Uniform in 0..n-1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    std::wstring Name() {
        // Names differing only in case, by a prefix, or holding a space make near misses common.
        static const wchar_t* names[] = {L"a", L"A", L"b", L"ab", L"aB", L"x y"};
        return names[Pick(6)];
    }

    CTagNode* Add(CTagHandle& h, CTagNode* parent) {
        // A quarter of the nodes get 1 or 2 dims, each with lower bound 0 or 1 and an upper bound
        // up to 2 above it.
        int dims = Pick(4) == 0 ? 1 + Pick(2) : 0;
        u16 lower[3] = {0, 0, 0}, upper[3] = {0, 0, 0};
        for (int i = 0; i < dims; ++i) {
            lower[i] = u16(Pick(2));
            upper[i] = u16(lower[i] + Pick(3));
        }
        // Two thirds of the nodes are Ints and the rest get -1 as type; only nodes AddTag really
        // created are remembered.
        CTagNode* node =
            testsupport::AddTag(h, parent, Name(), Pick(3) ? TAG_INT : -1, dims, lower, upper);
        if (node) nodes.push_back(node);
        return node;
    }

    void Build(CTagHandle& h) {
        CTagNode* first = Add(h, nullptr);
        for (int i = 0, n = 20 + Pick(80); i < n; ++i)
            Add(h, Pick(5) == 0 ? nullptr : nodes[Pick(int(nodes.size()))]);
        // The chain can reach past the 30 levels the walk covers (see LookupDepth).
        if (Pick(3) == 0) { // a long chain past the walk's depth
            CTagNode* p = nodes[Pick(int(nodes.size()))];
            for (int i = 0; i < 33 && p; ++i)
                p = Add(h, p);
        }
        if (Pick(4) == 0) { // a node without payload, with or without children
            // A bare CTagNode without payload is linked at the end of the top-level siblings,
            // sometimes with a child.
            CTagNode* empty = new CTagNode(h.m_Mem);
            CTagNode* last = first;
            while (last->GetNext())
                last = last->GetNext();
            last->SetNext(empty);
            if (Pick(2)) Add(h, empty);
        }
        // The tree is recounted once it is complete.
        h.UpdateSize();
    }

    std::wstring Reference() {
        CTagNode* node = nodes[Pick(int(nodes.size()))];
        std::vector<CTagNode*> path;
        for (CTagNode* n = node; n; n = n->GetParent())
            path.insert(path.begin(), n);
        std::wstring ref;
        for (CTagNode* n : path) {
            if (!ref.empty()) ref += L".";
            const wchar_t* name = n->GetNameTextRef();
            // One part in eight, or any part without a name, gets a random name instead, which may
            // still match.
            ref += name && Pick(8) ? std::wstring(name) : Name();
            u16 index[3] = {0, 0, 0}, upper[3] = {0, 0, 0}, lower[3] = {0, 0, 0};
            int count = n->GetDimension(index, upper, lower);
            // One part in ten gets a random subscript count of 0 to 2, perhaps not the node's own.
            if (Pick(10) == 0) count = Pick(3); // perhaps the wrong count
            for (int i = 0; i < count; ++i) {
                ref += i ? L"," : L"[";
                // Nine indexes in ten fall in lower..upper+1, so one past the upper bound is
                // possible; the others are 0, which lies below a lower bound of 1.
                ref += std::to_wstring(Pick(10) ? lower[i] + Pick(upper[i] - lower[i] + 2) : 0);
            }
            if (count > 0) ref += L"]";
        }
        return ref;
    }
};
} // namespace

// Over 150 seeds, each with 60 references, Search must return the same node as SearchByWalk, or
// null for both.
TEST(SearchIndex, GivesTheSameNodesAsTheWalk) {
    int found = 0, total = 0;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        TestHandle h;
        RandomTree tree(seed);
        tree.Build(h);
        for (int i = 0; i < 60; ++i) {
            const std::wstring ref = tree.Reference();
            CTagDefinition::KeyInfo* keys =
                CTagNode::ParseSearchKey(ref.c_str(), int(ref.size()), 1, 0, L'.');
            // ParseSearchKey may refuse a reference; the keys it returns are released with free.
            if (!keys) continue;
            CTagNode* walked = h.SearchByWalk(keys, 0);
            CTagNode* indexed = h.Search(keys, 0);
            free(keys);
            ASSERT_EQ(indexed, walked) << "seed " << seed << " ref " << testing::PrintToString(ref);
            found += walked != nullptr;
            ++total;
        }
    }
    // Both outcomes are well represented.
    EXPECT_GT(found, total / 10);
    // At least a tenth of the references must be found and at least a tenth missed, so both paths
    // are exercised.
    EXPECT_LT(found, total - total / 10);
}
