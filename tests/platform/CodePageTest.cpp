/*
 * Checks the CodePage conversions between 8-bit and wide text. Table-driven decode and encode
 * cases cover UTF-8, single-byte and double-byte code pages, and separate tests cover outputs that
 * do not fit, unknown code pages, null input, EBCDIC, the ANSI setting behind code page 0, and
 * round trips. The two helpers fill the output with '#' so that stray writes show, and turn a
 * negative return into "<fail>". The ANSI test changes process-wide state (an environment variable
 * and SetAnsi) and puts the defaults back before it ends.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The converter is given room units, and only the n units it reports are kept. A negative return,
// such as -1 when the result does not fit, becomes "<fail>", which no expected value equals.
std::wstring ToWide(int cp, const std::string& in, size_t room = 1000) {
    std::vector<wchar_t> out(room + 1, L'#');
    long n = CodePage::ToWide(cp, in.data(), in.size(), out.data(), room);
    return n < 0 ? L"<fail>" : std::wstring(out.data(), static_cast<size_t>(n));
}

std::string FromWide(int cp, const std::wstring& in, size_t room = 1000) {
    std::vector<char> out(room + 1, '#');
    long n = CodePage::FromWide(cp, in.data(), in.size(), out.data(), room);
    return n < 0 ? "<fail>" : std::string(out.data(), static_cast<size_t>(n));
}

// Each case runs once through ToWide with the default room of 1000.
struct DecodeCase {
    int codePage;
    std::string bytes;
    std::wstring wide;
};

class CodePageDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CodePageDecode, ConvertsToWide) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(ToWide(c.codePage, c.bytes), c.wide);
}

// Each maximal ill-formed subpart of UTF-8 becomes one U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageDecode,
    ::testing::Values(
        DecodeCase{65001, "Main.Motor", L"Main.Motor"},
        DecodeCase{65001, "\xC3\xA9\xE2\x82\xAC", L"\u00E9\u20AC"},
        DecodeCase{65001, "\xF0\x9F\x98\x80!", L"\U0001F600!"}, // outside the BMP: one unit
        DecodeCase{65001, "a\x80z", L"a\uFFFDz"},               // lone continuation
        DecodeCase{65001, "\xC0\xAF", L"\uFFFD\uFFFD"},         // overlong lead
        DecodeCase{65001, "\xE0\x80\x80", L"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{65001, "a\xE2\x82", L"a\uFFFD"},                         // cut at the end
        DecodeCase{65001, "\xE2\x82z", L"\uFFFDz"},                         // cut in the middle
        DecodeCase{65001, "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        DecodeCase{65001, "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // > U+10FFFF
        DecodeCase{65001, "\xFF\xFE", L"\uFFFD\uFFFD"},
        DecodeCase{65001, "abcdefgh\xC3\xA9ijklmnop", L"abcdefgh\u00E9ijklmnop"}, // fast path
        DecodeCase{1252, "\x80\x9F\xE9z", L"\u20AC\u0178\u00E9z"},
        DecodeCase{1252, "\x81", L"\uFFFD"}, // undefined in the code page
        DecodeCase{932, "a\x82\xA0", L"a\u3042"},
        DecodeCase{932, "a\x82", L"a\uFFFD"}, // lead byte without its trail
        DecodeCase{936, "\xD6\xD0\xCE\xC4", L"\u4E2D\u6587"}));

struct EncodeCase {
    int codePage;
    std::wstring wide;
    std::string bytes;
};

class CodePageEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(CodePageEncode, ConvertsFromWide) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(FromWide(c.codePage, c.wide), c.bytes);
}

// These are built from raw unit values so they can hold an unpaired high surrogate, a value above
// U+10FFFF, or a negative unit. UTF-8 expects U+FFFD for each of them, and the 8-bit code pages
// expect '?'.
const wchar_t kHighSurrogate[] = {0xD83D, 0};
const wchar_t kPair[] = {0xD83D, 0xDE00, 0};
const wchar_t kTooLarge[] = {0x110000, 0};
const wchar_t kNegative[] = {static_cast<wchar_t>(-1), 0}; // not a code point

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageEncode,
    ::testing::Values(EncodeCase{65001, L"x\u00E9\u20AC\U0001F600",
                                 "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      EncodeCase{65001, kHighSurrogate, "\xEF\xBF\xBD"},
                      EncodeCase{65001, kPair, "\xF0\x9F\x98\x80"}, // UTF-16 pair joined
                      EncodeCase{65001, kTooLarge, "\xEF\xBF\xBD"},
                      EncodeCase{1252, L"\u20AC\u0178\u00E9", "\x80\x9F\xE9"},
                      EncodeCase{1252, L"a\u4E2D\U0001F600b", "a??b"}, // lacking: '?'
                      EncodeCase{1252, kHighSurrogate, "?"}, EncodeCase{1252, kNegative, "?"},
                      EncodeCase{65001, kNegative, "\xEF\xBF\xBD"}, EncodeCase{932, kNegative, "?"},
                      EncodeCase{932, L"a\u3042", "a\x82\xA0"}, EncodeCase{932, L"\u00E9", "?"},
                      EncodeCase{936, kPair, "?"}, // joined, then lacking in GBK
                      EncodeCase{54936, kPair, "\x94\x39\xFC\x36"}));

// For each case, the full conversion first gives the exact size. A buffer of exactly that size
// must still work in both directions, and one unit less must return -1. For example, 65001 "ab€"
// is 1+1+3 = 5 bytes, and 932 "aあい" is 1+2+2 = 5 bytes.
TEST(CodePage, ResultsThatDoNotFitFailAndLeaveTheOutputAlone) {
    struct Case {
        int codePage;
        std::wstring wide;
        size_t bytes; // exact size of the 8-bit form
    };
    for (const Case& c : {Case{65001, L"ab\u20AC", 5}, Case{1252, L"ab\u20AC", 3},
                          Case{932, L"a\u3042\u3044", 5}, Case{65001, L"\U0001F600", 4}}) {
        SCOPED_TRACE(c.codePage);
        std::string bytes = FromWide(c.codePage, c.wide);
        ASSERT_EQ(bytes.size(), c.bytes);
        EXPECT_EQ(FromWide(c.codePage, c.wide, c.bytes), bytes);
        EXPECT_EQ(ToWide(c.codePage, bytes, c.wide.size()), c.wide);

        char narrow[16];
        std::fill(narrow, narrow + 16, '#');
        EXPECT_EQ(CodePage::FromWide(c.codePage, c.wide.data(), c.wide.size(), narrow, c.bytes - 1),
                  -1);
        // All 16 slots are compared, so a failing call must not write even a partial prefix.
        EXPECT_EQ(std::string(narrow, 16), std::string(16, '#'));
        wchar_t wide[16];
        std::fill(wide, wide + 16, L'#');
        EXPECT_EQ(CodePage::ToWide(c.codePage, bytes.data(), bytes.size(), wide, c.wide.size() - 1),
                  -1);
        EXPECT_EQ(std::wstring(wide, 16), std::wstring(16, L'#'));
    }
}

// Unknown numbers, including negative ones, and a null text pointer return -1. The null pointer
// fails even with length 0.
TEST(CodePage, UnknownCodePagesAndNullTextFail) {
    wchar_t wide[8];
    char narrow[8];
    EXPECT_EQ(CodePage::ToWide(12345, "a", 1, wide, 8), -1);
    EXPECT_EQ(CodePage::FromWide(12345, L"a", 1, narrow, 8), -1);
    EXPECT_EQ(CodePage::ToWide(-5, "a", 1, wide, 8), -1);
    EXPECT_EQ(CodePage::ToWide(65001, nullptr, 0, wide, 8), -1);
    EXPECT_EQ(CodePage::FromWide(65001, nullptr, 0, narrow, 8), -1);
}

// A code page whose 7-bit range is not ASCII must not take the 7-bit shortcut.
TEST(CodePage, EbcdicDoesNotTakeTheAsciiShortcut) {
    // Code page 37 maps 'A' and '1' to 0xC1 and 0xF1 rather than 0x41 and 0x31, so passing 7-bit
    // characters through unchanged would fail both checks.
    EXPECT_EQ(FromWide(37, L"A1"), "\xC1\xF1");
    EXPECT_EQ(ToWide(37, "\xC1\xF1"), L"A1");
}

// With the variable unset, SetAnsi(0) chooses 1252. An explicit SetAnsi value replaces it for code
// page 0, and SetAnsi(0) with a valid variable takes the variable's number.
TEST(CodePage, AnsiSettingDrivesCodePageZero) {
    ::unsetenv("TAGSYMBOLS_ANSI_CODEPAGE");
    CodePage::SetAnsi(0);
    EXPECT_EQ(CodePage::GetAnsi(), 1252);
    EXPECT_EQ(ToWide(0, "\x80"), L"\u20AC");

    // With ANSI at 65001, code page 0 reads UTF-8, so three bytes give one euro sign.
    CodePage::SetAnsi(65001);
    EXPECT_EQ(ToWide(0, "\xE2\x82\xAC"), L"\u20AC");

    ::setenv("TAGSYMBOLS_ANSI_CODEPAGE", "932", 1);
    // SetAnsi(0) is called after each change to the variable, and the tests check the result only
    // after that call.
    CodePage::SetAnsi(0);
    EXPECT_EQ(CodePage::GetAnsi(), 932);
    EXPECT_EQ(FromWide(0, L"\u3042"), "\x82\xA0");

    // Values that name no usable ANSI code page (3 would point back at code page 0).
    for (const char* bad : {"junk", "3", "0", "-5", "932x"}) {
        ::setenv("TAGSYMBOLS_ANSI_CODEPAGE", bad, 1);
        // Each bad value must leave 1252 in force for code page 0, not a failing state. The bad
        // values are non-numeric text, a number with trailing text, zero, a negative number, and
        // 3.
        CodePage::SetAnsi(0);
        EXPECT_EQ(CodePage::GetAnsi(), 1252) << bad;
        EXPECT_EQ(ToWide(0, "\x80"), L"\u20AC") << bad;
    }
    ::unsetenv("TAGSYMBOLS_ANSI_CODEPAGE");
    // The defaults are restored so that later tests using code page 0 see 1252.
    CodePage::SetAnsi(0);
}

// Every 8-bit text that is valid in its code page survives the round trip.
TEST(CodePage, ValidTextRoundTrips) {
    // Builds bytes 1 to 255 without the five bytes that are undefined in 1252. Those decode to
    // U+FFFD, as the 0x81 case shows, and so could not come back unchanged.
    std::string all1252;
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            all1252 += static_cast<char>(b);
    EXPECT_EQ(FromWide(1252, ToWide(1252, all1252)), all1252);
    // Covers 2-, 3- and 4-byte sequences, ending with F4 8F BF BF, which is U+10FFFF, the highest
    // code point.
    std::string utf8 = "T\xC3\xBCr \xE4\xB8\xAD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF";
    EXPECT_EQ(FromWide(65001, ToWide(65001, utf8)), utf8);
}

} // namespace
