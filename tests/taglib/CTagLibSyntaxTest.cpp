/*
 * Tests the tag library's text helpers in 8-bit (M suffix) and wide forms. The helpers split an
 * address into a station prefix, a name and a trailing bit number, parse array subscripts after a
 * name, print one subscript, replace the station in a braced-prefix address, and move a
 * multi-dimensional index and bit by an offset. Parameterized suites run each case through both
 * widths and require the same results. Outputs are prefilled with marker values, so the tests can
 * tell written values from unwritten ones.
 */
#include "CTagLib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const std::string& s) {
    // Widens byte by byte, so the cases keep to ASCII.
    return std::wstring(s.begin(), s.end());
}

// ---- ParseTagAddressBuf ----------------------------------------------------------------

struct AddressCase {
    std::string text;
    bool ok;
    // prefixLen runs through the first '@', nameLen excludes a bit suffix, and bit is -1 when
    // there is none.
    int prefixLen, nameLen, bit;
};

class ParseTagAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseTagAddress, BothWidthsAgree) {
    const AddressCase& c = GetParam();
    // -7 marks outputs the parser has not written.
    int prefixLen = -7, nameLen = -7, bit = -7;
    const char* path = CTagLib::ParseTagAddressBufM(c.text.c_str(), &prefixLen, &nameLen, &bit);
    ASSERT_EQ(path != nullptr, c.ok);
    if (!c.ok) {
        EXPECT_EQ(prefixLen, -7); // outputs unwritten
        return;
    }
    EXPECT_EQ(path, c.text.c_str() + c.prefixLen);
    EXPECT_EQ(prefixLen, c.prefixLen);
    EXPECT_EQ(nameLen, c.nameLen);
    EXPECT_EQ(bit, c.bit);

    std::wstring wide = Widen(c.text);
    const wchar_t* wpath = CTagLib::ParseTagAddressBuf(wide.c_str(), &prefixLen, &nameLen, &bit);
    EXPECT_EQ(wpath, wide.c_str() + c.prefixLen);
    EXPECT_EQ(prefixLen, c.prefixLen);
    EXPECT_EQ(nameLen, c.nameLen);
    EXPECT_EQ(bit, c.bit);
    // Outputs are optional.
    EXPECT_EQ(CTagLib::ParseTagAddressBuf(wide.c_str(), nullptr, nullptr, nullptr), wpath);
}

// A trailing ".digits" counts as a bit only for 0..63. "Main.Flags.64" keeps all 13 characters as
// the name with bit -1, leading zeros are accepted ("007" gives 7), and an empty suffix gives bit
// 0. A text that is only a prefix, or empty, fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTagAddress,
    ::testing::Values(AddressCase{"1@Main.Motor.Speed", true, 2, 16, -1},
                      AddressCase{"CODESYS@PLC_PRG.x.7", true, 8, 9, 7},
                      AddressCase{"Main.Flags.3", true, 0, 10, 3},
                      AddressCase{"Main.Flags.63", true, 0, 10, 63},
                      AddressCase{"Main.Flags.64", true, 0, 13, -1},
                      AddressCase{"Main.Flags.640", true, 0, 14, -1},
                      AddressCase{"Main.Flags.007", true, 0, 10, 7},
                      AddressCase{"Main.Flags.", true, 0, 10, 0},
                      AddressCase{"Main.Flags.3a", true, 0, 13, -1},
                      AddressCase{".5", true, 0, 2, -1},     // dot at the first position
                      AddressCase{"a@b@c.1", true, 2, 3, 1}, // first '@' ends the prefix
                      AddressCase{"Main", true, 0, 4, -1}, AddressCase{"x[2].1", true, 0, 4, 1},
                      AddressCase{"@x", true, 1, 1, -1}, AddressCase{"7@", false, 0, 0, 0},
                      AddressCase{"", false, 0, 0, 0}));

TEST(ParseTagAddress, SplitsIntoStrings) {
    std::wstring station = L"old", name = L"old", bit = L"old";
    EXPECT_EQ(CTagLib::ParseTagAddress(L"3@Main.Flags.5", station, name, bit), 1);
    EXPECT_EQ(station, L"3@");
    EXPECT_EQ(name, L"Main.Flags");
    // The bit comes back as one character holding the number, not as digits, and the station keeps
    // its '@'.
    EXPECT_EQ(bit, std::wstring(1, wchar_t(5)));

    EXPECT_EQ(CTagLib::ParseTagAddress(L"Main.Flags.", station, name, bit), 1);
    EXPECT_EQ(station, L"");
    EXPECT_EQ(bit, std::wstring(1, wchar_t(0)));

    EXPECT_EQ(CTagLib::ParseTagAddress(L"Main", station, name, bit), 1);
    EXPECT_EQ(name, L"Main");
    // With no bit suffix the bit string is empty.
    EXPECT_EQ(bit, L"");

    EXPECT_EQ(CTagLib::ParseTagAddress(L"9@", station, name, bit), 0);
    EXPECT_EQ(station + name + bit, L""); // emptied even on failure
}

TEST(ParseTagAddress, NullTextFails) {
    int bit = 5;
    EXPECT_EQ(CTagLib::ParseTagAddressBuf(nullptr, nullptr, nullptr, &bit), nullptr);
    EXPECT_EQ(CTagLib::ParseTagAddressBufM(nullptr, nullptr, nullptr, &bit), nullptr);
    // A null text fails and leaves the bit output untouched.
    EXPECT_EQ(bit, 5);
}

// ---- CheckDimension --------------------------------------------------------------------

struct DimensionCase {
    std::string text;
    int len;
    int maxDims;
    int result;
    int nameLen; // -1: not checked
    // Per dimension, first holds the count, second the upper bound and third the lower bound. For
    // example, "x[2..5]" gives 4, 5, 2, and "x[10]" gives 10, 9, 0.
    std::vector<u16> first, second, third;
};

class CheckDimension : public ::testing::TestWithParam<DimensionCase> {};

TEST_P(CheckDimension, BothWidthsAgree) {
    const DimensionCase& c = GetParam();
    std::wstring wide = Widen(c.text);
    for (int widthIsWide = 0; widthIsWide < 2; ++widthIsWide) {
        SCOPED_TRACE(widthIsWide ? "wide" : "8-bit");
        int nameLen = -1;
        u16 first[3] = {7, 7, 7}, second[3] = {7, 7, 7}, third[3] = {7, 7, 7};
        int r = widthIsWide ? CTagLib::CheckDimension(c.len, wide.c_str(), c.maxDims, &nameLen,
                                                      first, second, third)
                            : CTagLib::CheckDimensionM(c.len, c.text.c_str(), c.maxDims, &nameLen,
                                                       first, second, third);
        // The result is the number of dimensions, 0 for none, or a negative code: -1 for unusable
        // input, -2 for syntax errors or too many dimensions, -3 for a non-digit bound.
        EXPECT_EQ(r, c.result);
        if (c.nameLen >= 0) {
            EXPECT_EQ(nameLen, c.nameLen);
        }
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(first[i], c.first[i]) << i;
            EXPECT_EQ(second[i], c.second[i]) << i;
            EXPECT_EQ(third[i], c.third[i]) << i;
        }
        // The caller's arrays hold maxDims entries: nothing is written past them.
        for (int i = c.maxDims < 0 ? 0 : c.maxDims; i < 3; ++i)
            EXPECT_EQ(first[i], 7) << i;
    }
}

// Longer than the 256 characters read when no length is given.
const std::string k300(300, 'n');

// "x[0]" has upper 0-1, which wraps to 65535, and 65537 wraps to 1, since bounds are 16 bits. A
// single dot also works as a range mark, and trailing blanks are accepted but trailing text is
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckDimension,
    ::testing::Values(
        DimensionCase{"Motor", 0, 3, 0, 5, {}, {}, {}},
        DimensionCase{"x[10]", 0, 3, 1, 1, {10}, {9}, {0}},
        DimensionCase{"x[0]", 0, 3, 1, 1, {0}, {65535}, {0}},
        DimensionCase{"x[2..5]", 0, 3, 1, 1, {4}, {5}, {2}},
        DimensionCase{"x[2.5]", 0, 3, 1, 1, {4}, {5}, {2}},
        DimensionCase{"x[ 1 , 2..3 ,4 ]  ", 0, 3, 3, 1, {1, 2, 4}, {0, 3, 3}, {0, 2, 0}},
        DimensionCase{"arr[1,2,3]", 0, 3, 3, 3, {1, 2, 3}, {0, 1, 2}, {0, 0, 0}},
        DimensionCase{"x[65537]", 0, 3, 1, 1, {1}, {0}, {0}}, // 16-bit wrap
        DimensionCase{"x[1,2,3,4]", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[1,2]", 0, 1, -2, 1, {}, {}, {}}, // more than the caller's arrays
        DimensionCase{"x[1]", 0, 0, -1, -1, {}, {}, {}},
        DimensionCase{"x[1 2]", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[a]", 0, 3, -3, 1, {}, {}, {}},
        DimensionCase{"x[-1]", 0, 3, -3, 1, {}, {}, {}},
        DimensionCase{"x]", 0, 3, -1, -1, {}, {}, {}}, DimensionCase{"x[", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[]", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[1,]", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[,1]", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[1", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[..2]", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[1..]", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[1..2.3]", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[1]y", 0, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[1] ", 0, 3, 1, 1, {1}, {0}, {0}},
        // An explicit length ends the text.
        DimensionCase{"abc[1]", 3, 3, 0, 3, {}, {}, {}},
        DimensionCase{"x[12]", 4, 3, -2, 1, {}, {}, {}},
        DimensionCase{"x[12]junk", 5, 3, 1, 1, {12}, {11}, {0}},
        DimensionCase{"x[", 2, 3, -2, 1, {}, {}, {}},
        // Without a length at most 256 characters are read.
        DimensionCase{k300, 0, 3, -1, -1, {}, {}, {}},
        DimensionCase{k300, 300, 3, 0, 300, {}, {}, {}},
        DimensionCase{std::string(256, 'n'), 0, 3, 0, 256, {}, {}, {}}));

TEST(CheckDimension, BracketAtTheStartBelongsToTheWideName) {
    int nameLen = -1;
    // The wide form keeps a '[' at position 0 as part of the name, while the 8-bit "[2]" parses a
    // subscript after an empty name.
    EXPECT_EQ(CTagLib::CheckDimension(0, L"[x", 3, &nameLen, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(nameLen, 2);
    EXPECT_EQ(CTagLib::CheckDimension(0, L"[x[2]", 3, &nameLen, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(nameLen, 2);
    EXPECT_EQ(CTagLib::CheckDimensionM(0, "[2]", 3, &nameLen, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(nameLen, 0);
    EXPECT_EQ(CTagLib::CheckDimension(0, nullptr, 3, &nameLen, nullptr, nullptr, nullptr), -1);
}

// ---- PrintSubscript --------------------------------------------------------------------

TEST(PrintSubscript, WritesWithinTheRoom) {
    struct Case {
        u16 value;
        int brackets, room, result;
        const char* text;
    };
    // The result is the number of characters written, or -1 when room is too small. A room of 0
    // means no limit, as "[1234]" shows, and the buffer is left untouched on failure.
    for (const Case& c : {Case{0, 1, 3, 3, "[0]"}, Case{0, 1, 2, -1, ""}, Case{0, 0, 1, 1, "0"},
                          Case{65535, 0, 5, 5, "65535"}, Case{65535, 1, 6, -1, ""},
                          Case{1234, 1, 0, 6, "[1234]"}}) {
        SCOPED_TRACE(c.text);
        char buf[16];
        std::memset(buf, '#', sizeof(buf));
        wchar_t wbuf[16];
        std::fill(wbuf, wbuf + 16, L'#');
        EXPECT_EQ(CTagLib::PrintSubscriptM(buf, c.room, c.value, c.brackets), c.result);
        EXPECT_EQ(CTagLib::PrintSubscript(wbuf, c.room, c.value, c.brackets), c.result);
        if (c.result > 0) {
            EXPECT_STREQ(buf, c.text);
            EXPECT_EQ(std::wstring(wbuf), Widen(c.text));
        } else {
            EXPECT_EQ(buf[0], '#');
            EXPECT_EQ(wbuf[0], L'#');
        }
    }
    EXPECT_EQ(CTagLib::PrintSubscriptM(nullptr, 8, 1, 1), -1);
}

// ---- SetStation ------------------------------------------------------------------------

TEST(SetStation, ReplacesTheStation) {
    struct Case {
        const char* text;
        int station;
        char separator;
        const char* result; // null: fails
    };
    // The text between "{...}" and the first separator is replaced: -1 prints '*', 1234 keeps only
    // its last three digits "234", and "7:A" is dropped whole. Texts without a leading brace or
    // without a separator fail.
    for (const Case& c :
         {Case{"{P}7@A.B", 12, '@', "{P}12@A.B"}, Case{"{P}7@A.B", -1, '@', "{P}*@A.B"},
          Case{"{P}7@A.B", 0, '@', "{P}0@A.B"}, Case{"{P}7@A.B", 1234, '@', "{P}234@A.B"},
          Case{"{P}@A", 5, '@', "{P}5@A"}, Case{"{P}7:A@B", 3, '@', "{P}3@B"},
          Case{"{P}7A.B", 12, '@', nullptr}, Case{"P7@A.B", 12, '@', nullptr},
          Case{"@x}{P}7", 12, '@', nullptr}}) {
        SCOPED_TRACE(c.text);
        char out[64];
        const char* r = CTagLib::SetStation(c.text, c.station, c.separator, out, 63);
        // With no output buffer the result comes from the library's ring, which must hold the same
        // text.
        const char* ring = CTagLib::SetStation(c.text, c.station, c.separator, nullptr, 0);
        if (!c.result) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(ring, nullptr);
            continue;
        }
        EXPECT_EQ(r, out);
        EXPECT_STREQ(out, c.result);
        ASSERT_NE(ring, nullptr);
        EXPECT_STREQ(ring, c.result);
    }
    EXPECT_EQ(CTagLib::SetStation(nullptr, 1, '@', nullptr, 0), nullptr);
}

TEST(SetStation, ResultMustBeShorterThanTheRoom) {
    char out[16];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(CTagLib::SetStation("{P}7@A.B", 12, '@', out, 9), nullptr); // 9 characters
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(CTagLib::SetStation("{P}7@A.B", 12, '@', out, 10), out);
    std::string big = "{P}1@" + std::string(300, 'z');
    std::vector<char> wide(400);
    // A room of 0 with a buffer allows 256 characters, too few for this 305-character result.
    EXPECT_EQ(CTagLib::SetStation(big.c_str(), 2, '@', wide.data(), 0), nullptr); // 256
    EXPECT_NE(CTagLib::SetStation(big.c_str(), 2, '@', wide.data(), 399), nullptr);
    // The ring takes results up to its size.
    const char* r = CTagLib::SetStation(big.c_str(), 2, '@', nullptr, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::strlen(r), big.size());
}

// The source may be the output buffer itself or lie where the ring restarts.
TEST(SetStation, SourceOverlappingTheResult) {
    for (int station : {-1, 5, 123}) {
        SCOPED_TRACE(station);
        const std::string expect =
            "{P}" + (station < 0 ? std::string("*") : std::to_string(station)) + "@A.B";
        char buf[64] = "{P}77@A.B";
        EXPECT_EQ(CTagLib::SetStation(buf, station, '@', buf, 63), buf);
        EXPECT_STREQ(buf, expect.c_str());

        // A long text at the ring's start, then a result that restarts the ring there.
        const std::string tail(13000, 'z');
        std::wstring wide = L"{P}77@" + Widen(tail);
        // With no output buffer, W2Ascii returns its text from the ring, so SetStation reads a
        // source that its own ring result may overwrite.
        char* text = CTagLib::W2Ascii(wide.c_str(), nullptr, 25000);
        ASSERT_NE(text, nullptr);
        const char* r = CTagLib::SetStation(text, station, '@', nullptr, 0);
        ASSERT_NE(r, nullptr);
        // The expected text drops "A.B" and keeps the new "{P}n@" prefix followed by the tail.
        const std::string want = expect.substr(0, expect.size() - 3) + tail;
        EXPECT_TRUE(std::string(r) == want) << std::string(r).substr(0, 12);
    }
}

// ---- EvalOffset ------------------------------------------------------------------------

struct OffsetCase {
    std::vector<u16> upper, lower, index;
    int shift, bits, bit;
    int result;
    std::vector<u16> newIndex;
    int newBit;
};

class EvalOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(EvalOffset, MovesIndexAndBit) {
    const OffsetCase& c = GetParam();
    std::vector<u16> index = c.index;
    int bit = c.bit;
    int r = CTagLib::EvalOffset(static_cast<int>(c.upper.size()), c.upper.data(), c.lower.data(),
                                index.data(), c.shift, c.bits, &bit);
    EXPECT_EQ(r, c.result);
    // On failure, the index and bit must come back unchanged.
    EXPECT_EQ(index, r == 1 ? c.newIndex : c.index);
    EXPECT_EQ(bit, r == 1 ? c.newBit : c.bit);
}

// With bits 0 the shift counts elements; otherwise it counts bits within elements of that many
// bits. For example, index 2, bit 5 and 8 bits is position 21, and 21+6 = 27 gives index 3, bit 3.
// Index products reaching 2^32 are refused. In the last case, INT_MAX bits at INT_MAX bits per
// element move one element, giving index 1, bit 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvalOffset,
    ::testing::Values(
        OffsetCase{{9}, {0}, {8}, 1, 0, 0, 1, {9}, 0}, OffsetCase{{9}, {0}, {8}, 2, 0, 0, 0, {}, 0},
        OffsetCase{{9}, {0}, {8}, -8, 0, 0, 1, {0}, 0},
        OffsetCase{{9}, {0}, {8}, -9, 0, 0, 0, {}, 0},
        OffsetCase{{9}, {0}, {8}, 0, 0, 0, 1, {8}, 0},
        OffsetCase{{7}, {3}, {3}, 4, 0, 0, 1, {7}, 0},
        // Row-major over [1..3, 0..4]: (1,4) + 1 = (2,0); (3,4) is the last element.
        OffsetCase{{3, 4}, {1, 0}, {1, 4}, 1, 0, 0, 1, {2, 0}, 0},
        OffsetCase{{3, 4}, {1, 0}, {2, 0}, 9, 0, 0, 1, {3, 4}, 0},
        OffsetCase{{3, 4}, {1, 0}, {2, 0}, 10, 0, 0, 0, {}, 0},
        OffsetCase{{3, 4}, {1, 0}, {2, 3}, -8, 0, 0, 1, {1, 0}, 0},
        OffsetCase{{1, 1, 1}, {0, 0, 0}, {0, 1, 1}, 1, 0, 0, 1, {1, 0, 0}, 0},
        // Bits: units of one bit inside elements of 8 bits.
        OffsetCase{{9}, {0}, {2}, 6, 8, 5, 1, {3}, 3},
        OffsetCase{{9}, {0}, {9}, 2, 8, 5, 1, {9}, 7}, OffsetCase{{9}, {0}, {9}, 3, 8, 5, 0, {}, 0},
        OffsetCase{{9}, {0}, {0}, -5, 8, 5, 1, {0}, 0},
        OffsetCase{{9}, {0}, {0}, -6, 8, 5, 0, {}, 0},
        OffsetCase{{9}, {0}, {2}, 0, 8, 13, 1, {3}, 5}, // whole elements in the bit move on
        // Only the bit moves without dimensions.
        OffsetCase{{}, {}, {}, 5, 16, 3, 1, {}, 8}, OffsetCase{{}, {}, {}, 12, 16, 3, 1, {}, 15},
        OffsetCase{{}, {}, {}, 13, 16, 3, 0, {}, 0}, OffsetCase{{}, {}, {}, -3, 16, 3, 1, {}, 0},
        // Malformed bounds and positions change nothing.
        OffsetCase{{2}, {5}, {5}, 1, 0, 0, 0, {}, 0},   // upper below lower
        OffsetCase{{9}, {0}, {10}, -1, 0, 0, 0, {}, 0}, // index out of bounds
        OffsetCase{{65535, 65535, 65535}, {0, 0, 0}, {0, 0, 0}, 1, 0, 0, 0, {}, 0}, // 2^48
        OffsetCase{{65535, 65535}, {0, 0}, {0, 0}, 1, 0, 0, 0, {}, 0},              // 2^32
        OffsetCase{{65535, 65534}, {0, 0}, {65535, 65534}, -1, 0, 0, 1, {65535, 65533}, 0},
        OffsetCase{{65535}, {0}, {0}, INT_MAX, 0, 0, 0, {}, 0},
        OffsetCase{{65535}, {0}, {65535}, INT_MIN, 0, 0, 0, {}, 0},
        OffsetCase{{65535}, {0}, {65535}, 1, INT_MAX, INT_MAX, 0, {}, 0},
        OffsetCase{{65535}, {0}, {0}, INT_MAX, INT_MAX, 0, 1, {1}, 0}));

TEST(EvalOffset, BitMoveNeedsABit) {
    u16 upper[1] = {9}, lower[1] = {0}, index[1] = {4};
    EXPECT_EQ(CTagLib::EvalOffset(1, upper, lower, index, 1, 8, nullptr), -1);
    int bit = -1;
    // A bit move needs both a bit pointer and a non-negative bit, else -1, and the index stays as
    // it was.
    EXPECT_EQ(CTagLib::EvalOffset(1, upper, lower, index, 1, 8, &bit), -1);
    EXPECT_EQ(index[0], 4);
    // A null upper array with an element shift gives 0.
    EXPECT_EQ(CTagLib::EvalOffset(1, nullptr, lower, index, 1, 0, nullptr), 0);
}

} // namespace
