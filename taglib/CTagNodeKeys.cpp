#include "CTagNode.h"

#include "AsciiCase.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

using KeyInfo = CTagDefinition::KeyInfo;
using KeyEntry = CTagDefinition::KeyEntry;

constexpr int MaxDims = 3;
constexpr int DefaultLength = 256;   // characters scanned when the caller gives no length
constexpr int MaxKeyLength = 0xFFFF; // KeyEntry::Length is 16-bit

// Shared by both substring tests; Equal compares two characters.
template <class Equal>
int FindKey(int forward, int limit, int textLen, const wchar_t* text, int keyLen,
            const wchar_t* key, Equal equal) {
    if (keyLen < 0 || textLen < keyLen) return -1;
    if (keyLen > 0 && (!text || !key)) return -1;
    int last = textLen - keyLen;
    if (limit >= 0 && limit < last) last = limit;
    for (int p = 0; p <= last; ++p) {
        const wchar_t* at = forward ? text + p : text + (textLen - keyLen - p);
        int i = 0;
        while (i < keyLen && equal(at[i], key[i]))
            ++i;
        if (i == keyLen) return p;
    }
    return -1;
}

// One key as the scan finds it.
struct Span {
    int Start;         // first character in the text
    int Length;        // characters in the text
    bool DotPrefix;    // the skipped leading dot is given back to this key
    bool Followed;     // ended by a separator
    bool PrevFollowed; // the previous key was ended by a separator
    int Dots;          // separators counted before the key
};

// Splits text into at most MaxKeys spans; false for more keys or a key too long.
bool ScanKeys(const wchar_t* text, int len, int spaceIsChar, int leadingDot, wchar_t separator,
              Span* spans, int* count) {
    *count = 0;
    if (!text) return true;
    int limit = len < 1 ? DefaultLength : len;
    int pos = 0;
    bool giveBackDot = false;
    if (leadingDot && limit > 0 && text[0] == L'.') {
        pos = 1;
        giveBackDot = true;
    }
    int dots = 0;
    bool prevFollowed = false;
    int start = -1; // start of the key being read, -1 outside a key
    auto endKey = [&](int end, bool followed) {
        if (*count == CTagDefinition::MaxKeys) return false;
        Span& s = spans[(*count)++];
        s.Start = start;
        s.Length = end - start;
        s.DotPrefix = giveBackDot && *count == 1;
        s.Followed = followed;
        s.PrevFollowed = prevFollowed;
        s.Dots = dots;
        if (s.Length + (s.DotPrefix ? 1 : 0) > MaxKeyLength) return false;
        prevFollowed = followed;
        dots = followed ? 1 : 0;
        start = -1;
        return true;
    };
    for (; pos < limit && text[pos]; ++pos) {
        wchar_t c = text[pos];
        if (c == separator) {
            if (start >= 0) {
                if (!endKey(pos, true)) return false;
            } else {
                ++dots;
            }
        } else if ((c == L' ' && !spaceIsChar) || c == L'\t') {
            if (start >= 0) {
                if (!endKey(pos, false)) return false;
            } else {
                dots = 0;
            }
        } else if (start < 0) {
            start = pos;
        }
    }
    return start < 0 || endKey(pos, false);
}

// Mode and Dots of a key from its position: 1 or 3 without separators before it, else
// 2 or 4 (8 or 6 when the previous key was followed by a separator).
void SetPlacement(KeyEntry& e, const Span& s) {
    e.Dots = static_cast<unsigned char>(s.Dots > 255 ? 255 : s.Dots);
    if (s.Dots == 0)
        e.Mode = s.Followed ? 3 : 1;
    else
        e.Mode = static_cast<unsigned char>(4 * (s.PrevFollowed ? 1 : 0) + (s.Followed ? 4 : 2));
}

// Strips the '*' wildcards of a filter key and adjusts its Mode.
void ApplyWildcards(KeyEntry& e, const Span& s) {
    wchar_t* t = e.Text;
    int n = e.Length;
    if (n <= 1) return;
    int p = (s.Dots > 0 && s.PrevFollowed) ? 4 : 0;
    if (t[0] == L'*') {
        std::memmove(t, t + 1, sizeof(wchar_t) * size_t(n)); // with the terminator
        --n;
        e.Mode = static_cast<unsigned char>(p + 3);
        if (n > 2 && t[n - 1] == L'*') {
            t[--n] = 0;
            e.Mode = static_cast<unsigned char>(p + 1);
        }
    } else if (t[n - 1] == L'*') {
        t[--n] = 0;
        e.Mode = static_cast<unsigned char>(p + 2);
    }
    e.Length = static_cast<u16>(n);
}

// The common part of both parsers: scan, one malloc() block, keys copied into its pool
// with their subscripts split off.
KeyInfo* ParseKeys(const wchar_t* text, int len, int spaceIsChar, int leadingDot, wchar_t separator,
                   bool wildcards) {
    Span spans[CTagDefinition::MaxKeys];
    int count = 0;
    if (!ScanKeys(text, len, spaceIsChar, leadingDot, separator, spans, &count)) return nullptr;
    size_t pool = 0;
    for (int i = 0; i < count; ++i)
        pool += size_t(spans[i].Length) + (spans[i].DotPrefix ? 2 : 1);
    KeyInfo* info = static_cast<KeyInfo*>(std::calloc(1, sizeof(KeyInfo) + pool * sizeof(wchar_t)));
    if (!info) return nullptr;
    wchar_t* at = reinterpret_cast<wchar_t*>(info + 1);
    info->Count = count;
    for (int i = 0; i < count; ++i) {
        const Span& s = spans[i];
        KeyEntry& e = info->Key[i];
        e.Text = at;
        int n = 0;
        if (s.DotPrefix) at[n++] = L'.';
        std::wmemcpy(at + n, text + s.Start, size_t(s.Length));
        n += s.Length;
        at[n] = 0;
        at += n + 1;
        int nameLen = n;
        u16 second[MaxDims], third[MaxDims];
        int dims =
            CTagLib::CheckDimension(n, e.Text, MaxDims, &nameLen, e.Subscript, second, third);
        if (dims > 0 && nameLen >= 0 && nameLen <= n) {
            e.DimCount = static_cast<unsigned char>(dims > MaxDims ? MaxDims : dims);
            e.Text[nameLen] = 0;
            n = nameLen;
        } else {
            // a malformed subscript list stays part of the key text
            e.Subscript[0] = e.Subscript[1] = e.Subscript[2] = 0;
        }
        e.Length = static_cast<u16>(n);
        SetPlacement(e, s);
        if (wildcards) ApplyWildcards(e, s);
    }
    return info;
}

} // namespace

int CTagNode::SensitiveSearch(int forward, int limit, int textLen, const wchar_t* text, int keyLen,
                              const wchar_t* key) {
    return FindKey(forward, limit, textLen, text, keyLen, key,
                   [](wchar_t a, wchar_t b) { return a == b; });
}

int CTagNode::InsensitiveSearch(int forward, int limit, int textLen, const wchar_t* text,
                                int keyLen, const wchar_t* key) {
    return FindKey(forward, limit, textLen, text, keyLen, key,
                   [](wchar_t a, wchar_t b) { return AsciiCase::Same(a, b); });
}

CTagDefinition::KeyInfo* CTagNode::ParseFilterKey(const wchar_t* text, int len, int spaceIsChar,
                                                  int leadingDot) {
    return ParseKeys(text, len, spaceIsChar, leadingDot, L'.', true);
}

CTagDefinition::KeyInfo* CTagNode::ParseSearchKey(const wchar_t* text, int len, int spaceIsChar,
                                                  int leadingDot, wchar_t separator) {
    return ParseKeys(text, len, spaceIsChar, leadingDot, separator, false);
}
