/*
 * Checks the key parsers and substring matchers of CTagNode. ParseFilterKey and ParseSearchKey
 * split a wide text into at most 32 KeyEntry records. Each record holds the key text, its length,
 * a mode, a dot count and any array subscripts. SensitiveSearch and InsensitiveSearch return the
 * position where a key matches a text, or -1. ExpectKeys compares parser output field by field,
 * and the returned KeyInfo blocks are freed with free. The last test feeds parsed keys straight
 * into the matchers.
 */
#include "CTagNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using KeyInfo = CTagDefinition::KeyInfo;

struct FreeKeys {
    // KeyInfo blocks returned by the parsers are released with free.
    void operator()(KeyInfo* k) const { std::free(k); }
};
using Keys = std::unique_ptr<KeyInfo, FreeKeys>;

// What a test expects of one key.
struct Key {
    std::wstring text;
    int mode;
    int dots;
    // dimCount and subscript default to 0, so most cases list only text, mode and dots; subscript
    // is compared with the first index only.
    int dimCount = 0;
    int subscript = 0;
};

// Length must equal the expected text's size, which shows Text holds the key without any stripped
// wildcards or dots.
void ExpectKeys(const KeyInfo* info, const std::vector<Key>& expected, const wchar_t* input) {
    SCOPED_TRACE(testing::Message() << "input \"" << input << "\"");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->Count, int(expected.size()));
    for (int i = 0; i < info->Count; ++i) {
        const CTagDefinition::KeyEntry& e = info->Key[i];
        SCOPED_TRACE(testing::Message() << "key " << i);
        EXPECT_EQ(std::wstring(e.Text), expected[i].text);
        EXPECT_EQ(e.Length, expected[i].text.size());
        EXPECT_EQ(e.Mode, expected[i].mode);
        EXPECT_EQ(e.Dots, expected[i].dots);
        EXPECT_EQ(e.DimCount, expected[i].dimCount);
        if (expected[i].dimCount) {
            EXPECT_EQ(e.Subscript[0], expected[i].subscript);
        }
    }
}

// ---- Substring tests ---------------------------------------------------------------

TEST(CTagNodeKeys, SubstringTests) {
    // forward 1 matches from the start and 0 from the end; limit bounds the start positions tried,
    // where -1 means none and a limit past the last position is ignored.
    struct Case {
        bool insensitive;
        int forward, limit;
        const wchar_t* text;
        const wchar_t* key;
        int expected;
    } cases[] = {
        {true, 1, 0, L"Motor", L"mot", 0},   // begins with
        {false, 1, 0, L"Motor", L"mot", -1}, // case matters
        {false, 1, 0, L"Motor", L"Mot", 0},
        {true, 0, 0, L"Motor", L"tor", 0}, // ends with
        {true, 0, 0, L"Motor", L"mot", -1},
        {true, 0, 2, L"Motor", L"ot", 2},          // backwards from the end
        {true, 1, 3, L"Motor", L"or", 3},          // contains, limit = textLen - keyLen
        {true, 1, 2, L"Motor", L"or", -1},         // limit stops short
        {true, 1, -1, L"Motor", L"or", 3},         // no limit
        {true, 1, 99, L"Motor", L"or", 3},         // a limit past the end is not used
        {true, 1, 0, L"Motor", L"", 0},            // empty key
        {true, 1, -1, L"Mo", L"Mot", -1},          // key longer than text
        {true, 1, -1, L"x\u00C4y", L"\u00E4", -1}, // only ASCII letters fold
        {true, 1, -1, L"a[b", L"[B", 1},
    };
    for (const Case& c : cases) {
        // For Motor and "or", textLen 5 and keyLen 2 make 3 the last start position, so a limit of
        // 3 reaches the match while 2 stops short.
        int textLen = int(wcslen(c.text)), keyLen = int(wcslen(c.key));
        int got =
            c.insensitive
                ? CTagNode::InsensitiveSearch(c.forward, c.limit, textLen, c.text, keyLen, c.key)
                : CTagNode::SensitiveSearch(c.forward, c.limit, textLen, c.text, keyLen, c.key);
        EXPECT_EQ(got, c.expected)
            << c.text << " / " << c.key << " fwd " << c.forward << " limit " << c.limit;
    }
}

TEST(CTagNodeKeys, SubstringTestsReadOnlyTheGivenLengths) {
    // the text is not terminated where textLen ends
    const wchar_t text[] = {L'a', L'b', L'c', L'X'};
    // With textLen 3 the 'X' at index 3 is never read; a null text or a negative key length gives
    // -1.
    EXPECT_EQ(CTagNode::SensitiveSearch(1, -1, 3, text, 1, L"X"), -1);
    EXPECT_EQ(CTagNode::SensitiveSearch(0, 0, 3, text, 1, L"c"), 0);
    EXPECT_EQ(CTagNode::SensitiveSearch(1, -1, 3, nullptr, 1, L"c"), -1);
    EXPECT_EQ(CTagNode::SensitiveSearch(1, -1, 3, text, -1, L"c"), -1);
}

// ---- Filter keys -------------------------------------------------------------------

TEST(CTagNodeKeys, FilterKeys) {
    // Spaces and tabs split keys unless spaceIsChar is set; a leading dot stays in the text when
    // leadingDot is set, and otherwise counts in Dots.
    struct Case {
        const wchar_t* text;
        int spaceIsChar, leadingDot;
        std::vector<Key> keys;
    } cases[] = {
        {L"*otor.spe*", 0, 0, {{L"otor", 3, 0}, {L"spe", 6, 1}}},
        {L"*ab*", 0, 0, {{L"ab", 1, 0}}},
        {L"*a*", 0, 0, {{L"a*", 3, 0}}},
        {L"ab*", 0, 0, {{L"ab", 2, 0}}},
        {L"*", 0, 0, {{L"*", 1, 0}}},
        {L"motor", 0, 0, {{L"motor", 1, 0}}},
        {L"motor.", 0, 0, {{L"motor", 3, 0}}},
        {L"motor speed", 0, 0, {{L"motor", 1, 0}, {L"speed", 1, 0}}},
        {L"motor speed", 1, 0, {{L"motor speed", 1, 0}}},
        {L"  a\t\tb  ", 0, 0, {{L"a", 1, 0}, {L"b", 1, 0}}},
        {L".abc", 0, 1, {{L".abc", 1, 0}}},
        {L".abc", 0, 0, {{L"abc", 2, 1}}},
        {L"a.b.c", 0, 0, {{L"a", 3, 0}, {L"b", 8, 1}, {L"c", 6, 1}}},
        {L"a..b", 0, 0, {{L"a", 3, 0}, {L"b", 6, 2}}},
        {L"a .b", 0, 0, {{L"a", 1, 0}, {L"b", 2, 1}}},
        {L"a. b", 0, 0, {{L"a", 3, 0}, {L"b", 1, 0}}},
        {L"a.*b", 0, 0, {{L"a", 3, 0}, {L"b", 7, 1}}},
        {L"a.*bc*", 0, 0, {{L"a", 3, 0}, {L"bc", 5, 1}}},
        {L"a .*b*.", 0, 0, {{L"a", 1, 0}, {L"b*", 3, 1}}},
        {L"..x", 0, 0, {{L"x", 2, 2}}},
        {L"x[3].y", 0, 0, {{L"x", 3, 0, 1, 3}, {L"y", 6, 1}}},
        {L"x[1,2]", 0, 0, {{L"x", 1, 0, 2, 1}}},
        {L"x[", 0, 0, {{L"x[", 1, 0}}}, // a malformed list stays in the text
        {L"", 0, 0, {}},
        {L" . ", 0, 0, {}},
    };
    // A length of 0 reads up to the terminator, but at most 256 characters.
    for (const Case& c : cases) {
        Keys keys(CTagNode::ParseFilterKey(c.text, 0, c.spaceIsChar, c.leadingDot));
        ExpectKeys(keys.get(), c.keys, c.text);
    }
    // Null text gives an empty KeyInfo rather than null.
    Keys none(CTagNode::ParseFilterKey(nullptr, 0, 0, 0));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Count, 0);
}

TEST(CTagNodeKeys, LengthEndsTheLastKey) {
    // A length of 8 ends the second key after "sp".
    Keys keys(CTagNode::ParseFilterKey(L"motor.speed", 8, 0, 0));
    ExpectKeys(keys.get(), {{L"motor", 3, 0}, {L"sp", 6, 1}}, L"motor.speed/8");
    // a length beyond the terminator stops at the terminator
    Keys past(CTagNode::ParseFilterKey(L"ab", 1000, 0, 0));
    ExpectKeys(past.get(), {{L"ab", 1, 0}}, L"ab/1000");
}

TEST(CTagNodeKeys, KeyCountIsLimitedTo32) {
    // Thirty-two keys fit; one more makes either parser return null, as do 33 dot-separated keys.
    std::wstring text;
    for (int i = 0; i < 32; ++i)
        text += L"k" + std::to_wstring(i) + L" ";
    Keys ok(CTagNode::ParseFilterKey(text.c_str(), int(text.size()), 0, 0));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->Count, 32);
    EXPECT_STREQ(ok->Key[31].Text, L"k31");
    std::wstring more = text + L"x";
    EXPECT_EQ(Keys(CTagNode::ParseFilterKey(more.c_str(), int(more.size()), 0, 0)), nullptr);
    EXPECT_EQ(Keys(CTagNode::ParseSearchKey(more.c_str(), int(more.size()), 0, 0, L' ')), nullptr);
    std::wstring dotted;
    for (int i = 0; i < 33; ++i)
        dotted += L"a.";
    EXPECT_EQ(Keys(CTagNode::ParseSearchKey(dotted.c_str(), 0, 0, 0, L'.')), nullptr);
}

TEST(CTagNodeKeys, WithoutLengthOnly256CharactersAreRead) {
    // 32 keys, then a 33rd after position 256 that only an explicit length reaches
    std::wstring text;
    for (int i = 0; i < 32; ++i)
        text += L"k ";
    // Padding puts "late" past position 256, where only an explicit length reaches it.
    text += std::wstring(256 - text.size(), L' ') + L"late";
    Keys keys(CTagNode::ParseFilterKey(text.c_str(), 0, 0, 0));
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->Count, 32);
    // The full length brings in the 33rd key, so parsing fails.
    EXPECT_EQ(Keys(CTagNode::ParseFilterKey(text.c_str(), int(text.size()), 0, 0)), nullptr);
    // one key longer than the default, given with its length
    std::wstring longKey(1000, L'q');
    Keys one(CTagNode::ParseFilterKey(longKey.c_str(), 1000, 0, 0));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->Key[0].Length, 1000);
    // Without a length, the 1000-character key is cut at 256.
    Keys cut(CTagNode::ParseFilterKey(longKey.c_str(), 0, 0, 0));
    EXPECT_EQ(cut->Key[0].Length, 256);
}

// ---- Search keys -------------------------------------------------------------------

TEST(CTagNodeKeys, SearchKeys) {
    // The separator decides where keys split: dots only count when the separator is '.'; wildcards
    // stay in the text, and a "1..3" range is split like any other separator.
    struct Case {
        const wchar_t* text;
        int leadingDot;
        wchar_t separator;
        std::vector<Key> keys;
    } cases[] = {
        {L"Main.a[3].x", 0, L'.', {{L"Main", 3, 0}, {L"a", 8, 1, 1, 3}, {L"x", 6, 1}}},
        {L"a[1..3]", 0, L'.', {{L"a[1", 3, 0}, {L"3]", 6, 2}}}, // ranges are split
        {L"*a*", 0, L'.', {{L"*a*", 1, 0}}},                    // no wildcards
        {L"a/b", 0, L'/', {{L"a", 3, 0}, {L"b", 6, 1}}},
        {L"a.b", 0, L'/', {{L"a.b", 1, 0}}},
        {L"/a", 0, L'/', {{L"a", 2, 1}}},
        {L".a/b", 1, L'/', {{L".a", 3, 0}, {L"b", 6, 1}}}, // the leading dot is '.'
        {L"/a", 1, L'/', {{L"a", 2, 1}}},
        {L"a b/c", 0, L'/', {{L"a", 1, 0}, {L"b", 3, 0}, {L"c", 6, 1}}},
    };
    for (const Case& c : cases) {
        // The length 0 and the third argument 0 match their use in the filter-key cases.
        Keys keys(CTagNode::ParseSearchKey(c.text, 0, 0, c.leadingDot, c.separator));
        ExpectKeys(keys.get(), c.keys, c.text);
    }
}

TEST(CTagNodeKeys, KeysMatchWithTheSubstringTests) {
    // the parsed key lengths work directly with the substring tests
    Keys keys(CTagNode::ParseFilterKey(L"*OTOR.spe*", 0, 0, 0));
    ASSERT_NE(keys, nullptr);
    // Key[0] from "*OTOR" matches Motor from the end only when case is ignored; Key[1], "spe",
    // matches Speed from the start insensitively but not sensitively.
    const CTagDefinition::KeyEntry& ends = keys->Key[0];
    const CTagDefinition::KeyEntry& begins = keys->Key[1];
    EXPECT_EQ(CTagNode::InsensitiveSearch(0, 0, 5, L"Motor", ends.Length, ends.Text), 0);
    EXPECT_EQ(CTagNode::InsensitiveSearch(1, 0, 5, L"Speed", begins.Length, begins.Text), 0);
    EXPECT_EQ(CTagNode::SensitiveSearch(1, 0, 5, L"Speed", begins.Length, begins.Text), -1);
}

} // namespace
