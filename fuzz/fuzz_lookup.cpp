// Random tag references against a fixed tree: lookup, validation and offset moves in the
// wide form and both 8-bit forms. Any crash, overrun or text beyond its room is a fault.
//
// Input: byte 0 picks the form (0 wide from 16-bit units, 1 wide from bytes, 2 8-bit code
// page 0, 3 8-bit UTF-8), byte 1 a signed shift, byte 2 a level and a display format, the
// rest is the reference.
#include "CTagHandle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// A minimal handle, so lookups run against a tree built in this process: Search resolves through
// SearchPath with the given length and dimension flag and ignores the separator, and SetMemSize
// only stores the kind in m_LeafMask.
class FuzzHandle : public CTagHandle {
public:
    CTagNode* Search(const wchar_t* text, int len, int setDims, wchar_t) override {
        return SearchPath(text, len, setDims);
    }
    void SetMemSize(unsigned char kind) override { m_LeafMask = kind; }
};

// One node under parent (top level when null) with a record for code >= 0.
CTagNode* Add(FuzzHandle& h, CTagNode* parent, const wchar_t* name, int code, int dims = 0,
              u16 lo0 = 0, u16 hi0 = 0, u16 lo1 = 0, u16 hi1 = 0, u16 lo2 = 0, u16 hi2 = 0,
              unsigned extraMask = 0) {
    CTagHandle::TagInfo info{};
    // A container (negative code) gets base type 0 and no record (null pointer, size 0); a leaf
    // passes the local info with its byte size.
    info.BaseType = static_cast<unsigned char>(code < 0 ? 0 : code);
    info.Size = 64;
    info.TypeText = L"T";
    info.AddrText = "%MW0";
    void* record = code >= 0 ? &info : nullptr;
    const int size = code >= 0 ? int(sizeof(info)) : 0;
    CTagNode* node = parent ? parent->AddChild(-1, name, 0, dims > 0, record, size)
                            : h.GetRoot()->AddNext(-1, name, 0, dims > 0, record, size);
    if (!node) abort();
    // Only array nodes get bounds. For example, "m" passes dims 3 with bounds 1..3, 0..4 and 2..3.
    if (dims > 0) {
        const u16 lower[3] = {lo0, lo1, lo2}, upper[3] = {hi0, hi1, hi2};
        node->SetDimension(dims, lower, upper, lower);
    }
    // Containers are marked TAGMASK_CONTAINER and leaves take the mask of their base type. One
    // dimension adds TAGMASK_ARRAY1 and two or three add TAGMASK_ARRAYN.
    unsigned mask = code >= 0 ? CTagHandle::GetTypeMask(static_cast<unsigned char>(code))
                              : unsigned(TAGMASK_CONTAINER);
    mask |= dims == 1 ? TAGMASK_ARRAY1 : dims > 1 ? TAGMASK_ARRAYN : 0;
    node->SetMask(mask | extraMask, 0);
    return node;
}

FuzzHandle* Tree() {
    // Built once by the lambda into a static and never freed, so every run reads the same tree. It
    // holds edge cases: a second top-level "Main", a GVL with a hidden name, a non-ASCII name, a
    // name with a space, and "r" whose lower bound 5 is above its upper bound 3.
    static FuzzHandle* h = [] {
        FuzzHandle* t = new FuzzHandle();
        t->m_CodePage = 65001;
        CTagNode* main = Add(*t, nullptr, L"Main", -1);
        Add(*t, main, L"Motor", TAG_INT);
        Add(*t, main, L"Flag", TAG_BOOL);
        Add(*t, main, L"Motör", TAG_REAL);
        Add(*t, main, L"with space", TAG_WORD);
        Add(*t, main, L"Name", TAG_STRING, 1, 0, 3);
        Add(*t, main, L"a", TAG_DINT, 1, 0, 9);
        Add(*t, main, L"big", TAG_LWORD, 1, 0, 65535);
        Add(*t, main, L"m", TAG_INT, 3, 1, 3, 0, 4, 2, 3);
        Add(*t, main, L"r", TAG_INT, 1, 5, 3); // bounds without elements
        CTagNode* arr = Add(*t, main, L"arr", TAG_STRUCT, 1, 0, 4);
        Add(*t, arr, L"b", TAG_WORD);
        CTagNode* inner = Add(*t, arr, L"inner", TAG_STRUCT, 2, 0, 2, 1, 2);
        Add(*t, inner, L"x", TAG_LREAL);
        Add(*t, inner, L"t", TAG_TIME);
        CTagNode* gvl = Add(*t, nullptr, L"GVL", -1, 0, 0, 0, 0, 0, 0, 0, TAGMASK_HIDDENNAME);
        Add(*t, gvl, L"w", TAG_WORD);
        CTagNode* again = Add(*t, nullptr, L"Main", -1);
        Add(*t, again, L"z", TAG_UDINT);
        CTagNode* deep = Add(*t, nullptr, L"d", -1);
        // A 33-level chain of "d" nodes. Levels with i % 7 == 0 (0, 7, 14, 21, 28) are
        // one-dimensional 0..1 arrays, and only the last is a BYTE leaf.
        for (int i = 0; i < 33; ++i)
            deep = Add(*t, deep, L"d", i == 32 ? TAG_BYTE : -1, i % 7 == 0, 0, 1);
        // Called after every node is added, so sizes cover the whole tree before any lookup.
        t->UpdateSize();
        return t;
    }();
    return h;
}

size_t WideLen(const wchar_t* s, size_t room) {
    // The scan stops at room + 2, so an overlong or unterminated text is seen as too long without
    // reading far. Null counts as length 0.
    return s ? wcsnlen(s, room + 2) : 0;
}

void CheckWide(const wchar_t* text, int room) {
    if (text && WideLen(text, size_t(room)) > size_t(room)) abort();
}

void CheckNarrow(const char* text, int room) {
    if (text && strnlen(text, size_t(room) + 2) > size_t(room)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Longer inputs are skipped to keep each run short.
    if (size < 3 || size > 4096) return 0;
    FuzzHandle& h = *Tree();
    const int form = data[0] & 3;
    const int shift = int(int8_t(data[1]));
    // For example, data[2] = 43 gives level 43 % 5 - 1 = 2 and format 43 >> 3 = 5. Level spans
    // -1..3 and format spans 0..31.
    const int level = int(data[2] % 5) - 1;
    const unsigned char format = data[2] >> 3;
    const uint8_t* body = data + 3;
    const size_t n = size - 3;

    // shift runs from -128 to 127, so shift * 1000 reaches ±128000 and tests far moves.
    const int shifts[] = {shift, 1, -1, 0, shift * 1000};
    int nameLen = 0, bit = 0, result = 0;
    if (form < 2) {
        std::wstring ref;
        if (form == 0) {
            // Little-endian pairs of bytes; an odd last byte is dropped.
            for (size_t i = 0; i + 1 < n; i += 2)
                ref += wchar_t(body[i] | body[i + 1] << 8);
        } else {
            ref.assign(body, body + n);
        }
        // Cuts the text at its first zero, as the C-string calls would see it anyway.
        ref = ref.c_str(); // up to the first zero
        h.LookupTagAddress(ref.c_str(), &nameLen, &bit, 0);
        h.LookupTagAddress(ref.c_str(), &nameLen, &bit, 1);
        h.ValidateTagAddress(ref.c_str(), format, 1, &bit);
        unsigned char length = format & 7, fmt = format;
        h.ConfirmType(ref.c_str(), length, fmt);
        if (CTagNode* node = h.LookupTagAddress(ref.c_str(), nullptr, nullptr, 0)) {
            // With no buffer the text must fit BufRoom; with the 9-byte buffer and room 8 it must
            // fit 8 characters.
            CheckNarrow(h.ResolveAddress(node, nullptr, 0, nullptr, nullptr), CTagHandle::BufRoom);
            char small[9];
            CheckNarrow(h.ResolveAddress(node, small, 8, nullptr, nullptr), 8);
        }
        wchar_t out[17];
        // Each shift is tried at every level from -1 to 3 in the wide form; the 8-bit form below
        // uses only the level taken from the input.
        for (int s : shifts) {
            for (int lv = -1; lv <= 3; ++lv) {
                CheckWide(h.GetTagOffsetAddress(ref.c_str(), s, lv, &result, nullptr, 0),
                          CTagHandle::BufRoom);
                CheckWide(h.GetTagOffsetAddress(ref.c_str(), s, lv, &result, out, 16), 16);
            }
        }
    } else {
        std::string ref(reinterpret_cast<const char*>(body), n);
        ref = ref.c_str();
        const int utf8 = form == 3;
        // Both 8-bit forms use the overloads that take the UTF-8 flag. Code page 0 also runs the
        // overloads without it.
        h.LookupTagAddress(utf8, ref.c_str(), &nameLen, &bit, 1);
        h.ValidateTagAddress(utf8, ref.c_str(), format, 0, &bit);
        if (!utf8) {
            h.LookupTagAddress(ref.c_str(), &nameLen, &bit, 0);
            h.ValidateTagAddress(ref.c_str(), format, 1, &bit);
        }
        char out[17];
        for (int s : shifts) {
            CheckNarrow(h.GetTagOffsetAddress(utf8, ref.c_str(), s, level, &result, nullptr, 0),
                        CTagHandle::BufRoom);
            CheckNarrow(h.GetTagOffsetAddress(utf8, ref.c_str(), s, level, &result, out, 16), 16);
        }
    }
    return 0;
}
