/*
 * Finds nodes of a tag tree by a dotted key path, resolves references with a station prefix,
 * subscripts and an optional bit, moves subscripts by an offset, and converts node texts between
 * wide and 8-bit forms. Search answers from a hashed index of sibling names when it can and falls
 * back to a full tree walk otherwise. The index is rebuilt when the root or node count changes,
 * and SetText and Sort drop it because they change names or sibling order. Text results go to the
 * caller's buffer or to a per-handle buffer, which the next call of the same kind overwrites.
 */
#include "CTagHandle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string_view>
#include <unordered_map>

namespace {
// Names are compared over at most this many characters (a key text and a node name
// that agree that far are equal).
const size_t NameCompareLimit = 257;
// The walk enters no node deeper than this level, so no search path is longer.
const int MaxSearchLevels = CTagNode::MaxLevels;

// A null text gives an empty view. Capping the view at the compare limit makes index keys agree
// with the wcsncmp in KeyMatches.
std::wstring_view ComparedName(const wchar_t* text) {
    return std::wstring_view(text, text ? wcsnlen(text, NameCompareLimit) : 0);
}

// A node without a name or a key without text never matches. The subscripts must also pass
// TestDimension, which has to return exactly 1.
bool KeyMatches(const CTagDefinition::KeyEntry& key, CTagNode* node) {
    const wchar_t* name = node->GetNameTextRef();
    return name && key.Text && wcsncmp(key.Text, name, NameCompareLimit) == 0 &&
           node->TestDimension(key.DimCount, key.Subscript) == 1;
}

// Widens an 8-bit reference (more than 255 characters fail).
const wchar_t* Widen(const char* text, int codePage, wchar_t* out) {
    // A null text returns null without converting, which the callers treat as a failed lookup.
    return text ? CTagLib::Multi2W(text, codePage, out, CTagHandle::BufRoom - 1) : nullptr;
}

// 65001 is the UTF-8 code page; any other flag passes 0 to the converter.
int CodePageOf(int utf8) {
    return utf8 ? 65001 : 0;
}

// Buffer of a text result: the caller's, else the class-wide one. The room is the
// caller's (256 below 1); the class-wide buffer never takes more than 256.
template <class Ch> Ch* ResultBuffer(Ch* out, int& room, Ch* fallback) {
    // For example, room 0 becomes 256, and room 1000 with no caller buffer becomes 256. Room 1000
    // with a caller buffer stays 1000.
    if (room < 1 || (!out && room > CTagHandle::BufRoom)) room = CTagHandle::BufRoom;
    return out ? out : fallback;
}

// deepest starts at -1 and holds the deepest key level matched so far. found is set only when the
// last key matches.
struct SearchContext {
    const CTagDefinition::KeyInfo* keys;
    int deepest;
    CTagNode* found;
};
} // namespace

namespace internal {
// Children of each node, and the top-level nodes, by exact name: the same first match
// as the walk of the whole tree without visiting every sibling.
class SearchIndex {
public:
    // The name view points into the node's own text, so any change to a name must drop the index.
    struct Key {
        const CTagNode* parent; // null for the top level
        std::wstring_view name;
        bool operator==(const Key& o) const { return parent == o.parent && name == o.name; }
    };
    // The parent's hash is multiplied by a large odd constant before the xor, so the same name
    // under different parents lands on different hashes.
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<std::wstring_view>()(k.name) ^
                   (std::hash<const void*>()(k.parent) * 0x9E3779B97F4A7C15ull);
        }
    };
    // The nodes between first and last are chained through nextSame in sibling-list order.
    struct Slot {
        CTagNode* first; // first sibling with the name
        CTagNode* last;  // last one; equal to first when the name is unique
    };

    // Stays false until the first Build, so a fresh index is always built before its first use.
    bool valid = false;
    bool usable = false; // false when the walk's answers cannot be reproduced
    const CTagNode* root = nullptr;
    // Search compares this with the handle's node count to notice added or removed nodes.
    unsigned nodeCount = 0;
    std::unordered_map<Key, Slot, KeyHash> names;
    // Maps each node to the next sibling with the same name under the same parent.
    std::unordered_map<const CTagNode*, CTagNode*> nextSame; // later siblings, same name

    // Reserving count buckets covers the largest possible number of distinct names.
    void Build(CTagNode* top, unsigned count) {
        names.clear();
        nextSame.clear();
        names.reserve(count);
        valid = true;
        usable = true;
        root = top;
        nodeCount = count;
        AddList(nullptr, top, 0);
    }

    // Tries the same-named candidates in list order and descends into each one whose subscripts
    // pass. It returns the first complete path. For example, with keys A.B and two top-level A
    // nodes where only the second has a child B, the first A yields nothing and the B under the
    // second A is returned.
    CTagNode* Find(const CTagDefinition::KeyInfo* keys, const CTagNode* parent, int level) const {
        const CTagDefinition::KeyEntry& key = keys->Key[level];
        auto it = names.find(Key{parent, ComparedName(key.Text)});
        if (it == names.end()) return nullptr;
        for (CTagNode* node = it->second.first; node; node = Later(it->second, node)) {
            if (node->TestDimension(key.DimCount, key.Subscript) != 1) continue;
            if (level == keys->Count - 1) return node;
            if (CTagNode* found = Find(keys, node, level + 1)) return found;
        }
        return nullptr;
    }

private:
    // The chain ends at slot.last even if nextSame holds a link beyond it.
    CTagNode* Later(const Slot& slot, CTagNode* node) const {
        if (node == slot.last) return nullptr;
        auto it = nextSame.find(node);
        return it == nextSame.end() ? nullptr : it->second;
    }

    // Indexes a sibling list and, below the walk's depth limit, the lists under it.
    void AddList(const CTagNode* parent, CTagNode* first, int level) {
        struct Frame {
            const CTagNode* parent;
            CTagNode* node;
            int level;
        };
        // An explicit stack keeps deep trees from growing the call stack. Each sibling list is
        // still read in one loop, so same-name chains keep list order.
        std::vector<Frame> stack;
        stack.push_back({parent, first, level});
        while (!stack.empty()) {
            Frame f = stack.back();
            stack.pop_back();
            for (CTagNode* node = f.node; node; node = node->GetNext()) {
                const wchar_t* name = node->GetNameTextRef();
                if (!name) {
                    // The walk enters the children of a node without payload by the
                    // answer given before it; only the walk itself can reproduce that.
                    if (node->GetChild() && f.level < MaxSearchLevels - 1) usable = false;
                    continue;
                }
                // The first node with a name opens a slot where first equals last. Later
                // duplicates are linked after the current last.
                auto res = names.try_emplace(Key{f.parent, ComparedName(name)}, Slot{node, node});
                if (!res.second) {
                    nextSame[res.first->second.last] = node;
                    res.first->second.last = node;
                }
                // Children are indexed only below the walk's depth limit, so the index never
                // answers deeper than the walk would.
                if (node->GetChild() && f.level < MaxSearchLevels - 1)
                    stack.push_back({node, node->GetChild(), f.level + 1});
            }
        }
    }
};
} // namespace internal

// ---- Search ------------------------------------------------------------------------------

void CTagHandle::InvalidateIndex() {
    // Search rebuilds the index on its next call.
    if (m_Index) {
        delete m_Index;
        m_Index = nullptr;
    }
}

// Returns 0 when the node's level has no key or the key does not match. It returns -1 after the
// last key matches, and 1 otherwise.
int CTagHandle::TravelToSearchMatch(void* ctx, const CTagNode::ParaTravelTree* para) {
    SearchContext* c = static_cast<SearchContext*>(ctx);
    const int level = int(para->Level);
    if (level >= c->keys->Count) return 0;
    if (!KeyMatches(c->keys->Key[level], para->Node)) return 0;
    // A match at a level already reached keeps the walk going but does not change deepest.
    if (level <= c->deepest) return 1;
    c->deepest = level;
    if (level == c->keys->Count - 1) {
        c->found = para->Node;
        return -1;
    }
    return 1;
}

namespace {
// Gives the nodes of the path the keys' subscripts, from the last key back to the first.
void SetPathDimensions(const CTagDefinition::KeyInfo* keys, CTagNode* node) {
    // Key i is paired with the node i steps from the top of the path. Keys without subscripts
    // leave their node untouched. For keys A[2].B, B is left alone and A gets subscript 2.
    for (int i = keys->Count - 1; i >= 0 && node; --i, node = node->GetParent()) {
        const CTagDefinition::KeyEntry& key = keys->Key[i];
        if (key.DimCount > 0) node->SetDimension(key.DimCount, key.Subscript, nullptr, nullptr);
    }
}
} // namespace

// Visits the whole tree through TravelToSearchMatch and succeeds only when the deepest matched
// level is the last key.
CTagNode* CTagHandle::SearchByWalk(const CTagDefinition::KeyInfo* keys, int setDims) {
    if (!keys || keys->Count < 1 || keys->Count > CTagDefinition::MaxKeys || !m_Root)
        return nullptr;
    SearchContext ctx{keys, -1, nullptr};
    m_Root->DoTravelTree(&ctx, &CTagHandle::TravelToSearchMatch, 0, 0);
    if (ctx.deepest != keys->Count - 1 || !ctx.found) return nullptr;
    if (setDims) SetPathDimensions(keys, ctx.found);
    return ctx.found;
}

CTagNode* CTagHandle::Search(const CTagDefinition::KeyInfo* keys, int setDims) {
    if (!keys || keys->Count < 1 || keys->Count > CTagDefinition::MaxKeys || !m_Root)
        return nullptr;
    // The index stops at the same depth, so a longer key list cannot match.
    if (keys->Count > MaxSearchLevels) return nullptr; // deeper than any walk goes
    try {
        // Running out of memory while creating or building the index drops it, and the search
        // falls back to the walk.
        if (!m_Index) m_Index = new internal::SearchIndex();
        if (!m_Index->valid || m_Index->root != m_Root || m_Index->nodeCount != m_NodeCount)
            m_Index->Build(m_Root, m_NodeCount);
    } catch (const std::bad_alloc&) {
        InvalidateIndex();
    }
    if (!m_Index || !m_Index->usable) return SearchByWalk(keys, setDims);
    // The search starts with a null parent, which stands for the top level in the index.
    CTagNode* found = m_Index->Find(keys, nullptr, 0);
    if (!found) return nullptr;
    // The walk leaves the levels of the nodes it visits; keep those of the path current.
    CTagNode* path[MaxSearchLevels];
    int depth = 0;
    // Collects the path bottom-up, at most MaxSearchLevels nodes. The loop below updates it
    // top-down, so each parent's level is refreshed before its child's.
    for (CTagNode* n = found; n && depth < MaxSearchLevels; n = n->GetParent())
        path[depth++] = n;
    while (depth > 0)
        path[--depth]->UpdateLevel();
    if (setDims) SetPathDimensions(keys, found);
    return found;
}

// The parsed keys are heap-allocated and freed after the search, whether it succeeded or not.
CTagNode* CTagHandle::SearchPath(const wchar_t* text, int len, int setDims) {
    if (!text) return nullptr;
    CTagDefinition::KeyInfo* keys = CTagNode::ParseSearchKey(text, len, 1, 0, L'.');
    if (!keys) return nullptr;
    CTagNode* node = Search(keys, setDims);
    free(keys);
    return node;
}

// ---- Lookup by reference -----------------------------------------------------------------

CTagNode* CTagHandle::FindReference(const wchar_t* tag, int setDims, int* prefixLen, int* nameLen,
                                    int* bit) {
    if (!tag) return nullptr;
    int prefix = 0, name = 0, b = -1;
    // Splits the reference into prefix and name lengths and a bit number, with -1 meaning no bit.
    // The search then covers only the name part.
    const wchar_t* path = CTagLib::ParseTagAddressBuf(tag, &prefix, &name, &b);
    if (!path) return nullptr;
    // A bit beyond the type fails the lookup: check it before any subscripts are set,
    // then give the path the reference's subscripts without searching again.
    CTagNode* node = Search(path, name, b >= 0 ? 0 : setDims, L'.');
    // For example, a node with a bit range of 16 accepts bits 0 to 15, and bit 16 fails.
    if (!node || (b >= 0 && b >= GetBitRange(node))) return nullptr;
    if (b >= 0 && setDims) {
        CTagDefinition::KeyInfo* keys = CTagNode::ParseSearchKey(path, name, 1, 0, L'.');
        if (!keys) return nullptr;
        SetPathDimensions(keys, node);
        free(keys);
    }
    // The outputs are written only on success, so a failed lookup leaves the caller's values as
    // they were.
    if (prefixLen) *prefixLen = prefix;
    if (nameLen) *nameLen = name;
    if (bit) *bit = b;
    return node;
}

CTagNode* CTagHandle::LookupTagAddress(const wchar_t* tag, int* nameLen, int* bit, int setDims) {
    return FindReference(tag, setDims, nullptr, nameLen, bit);
}

CTagNode* CTagHandle::LookupTagAddress(const char* tag, int* nameLen, int* bit, int setDims) {
    return LookupTagAddress(0, tag, nameLen, bit, setDims);
}

CTagNode* CTagHandle::LookupTagAddress(int utf8, const char* tag, int* nameLen, int* bit,
                                       int setDims) {
    // One more than BufRoom leaves space for the terminator after a conversion of at most BufRoom
    // - 1 characters.
    wchar_t wide[BufRoom + 1];
    const wchar_t* w = Widen(tag, CodePageOf(utf8), wide);
    return w ? LookupTagAddress(w, nameLen, bit, setDims) : nullptr;
}

CTagNode* CTagHandle::ValidateTagAddress(const wchar_t* tag, unsigned char format,
                                         int checkDateTime, int* bit) {
    int b = -1;
    // Looks up without setting subscripts, so validation leaves the tree's dimensions unchanged.
    CTagNode* node = FindReference(tag, 0, nullptr, nullptr, &b);
    if (!node) return nullptr;
    // The bit is reported even when the type check then fails.
    if (bit) *bit = b;
    const int code = GetBaseType(node);
    // Any ValidateType result of 0 or below rejects the reference.
    return ValidateType(static_cast<unsigned char>(code), format, b, checkDateTime) > 0 ? node
                                                                                        : nullptr;
}

CTagNode* CTagHandle::ValidateTagAddress(const char* tag, unsigned char format, int checkDateTime,
                                         int* bit) {
    return ValidateTagAddress(0, tag, format, checkDateTime, bit);
}

CTagNode* CTagHandle::ValidateTagAddress(int utf8, const char* tag, unsigned char format,
                                         int checkDateTime, int* bit) {
    wchar_t wide[BufRoom + 1];
    const wchar_t* w = Widen(tag, CodePageOf(utf8), wide);
    return w ? ValidateTagAddress(w, format, checkDateTime, bit) : nullptr;
}

void CTagHandle::OffsetUndo::Restore() const {
    // Writes back the subscripts saved before a move. Nothing happens when no node was moved or it
    // has no dimensions.
    if (node && count > 0) node->SetDimension(count, index, nullptr, nullptr);
}

const wchar_t* CTagHandle::GetTagOffsetAddress(const wchar_t* tag, int shift, int level,
                                               int* result, wchar_t* out, int room) {
    OffsetUndo undo{};
    // The undo record is discarded, so a successful move stays in the tree.
    return MoveOffset(tag, shift, level, result, out, room, &undo);
}

const wchar_t* CTagHandle::MoveOffset(const wchar_t* tag, int shift, int level, int* result,
                                      wchar_t* out, int room, OffsetUndo* undo) {
    *undo = OffsetUndo{};
    int ignored = 0;
    if (!result) result = &ignored;
    int prefixLen = 0, bit = -1;
    // Setting subscripts here gives the path the reference's own indices before they are moved.
    CTagNode* node = FindReference(tag, 1, &prefixLen, nullptr, &bit);
    if (!node) {
        *result = -1;
        return nullptr;
    }
    out = ResultBuffer(out, room, m_OffsetBufW);

    const unsigned mask = node->GetMask();
    const int ownDims = node->GetDimension(nullptr, nullptr, nullptr); // -1 without a block
    // String arrays always move an array subscript, never their characters.
    if ((mask & TAGMASK_STRING) && (mask & (TAGMASK_ARRAY1 | TAGMASK_ARRAYN)))
        level = std::max(level, 1);
    // Without a bit and without a dimension block of its own, the node has nothing of its own to
    // move. The move goes to an array above it.
    if (bit < 0 && ownDims < 0) level = std::max(level, 1);

    // The node whose subscripts move, and whether the move counts bits.
    CTagNode* moved = node;
    int bits = 0;
    // Level 0 moves the node's own subscripts and counts in bits when the reference has a bit.
    if (level < 1) {
        if (bit >= 0) bits = GetBitRange(node);
    } else {
        // Level n selects the nth node with dimensions, counting from the node upward. For
        // example, with level 2 and only the node and its grandparent dimensioned, the grandparent
        // moves. When there are too few arrays, moved stays null and count becomes 0.
        int arrays = 0;
        CTagNode* at = nullptr;
        if (ownDims > 0 && ++arrays == level) at = node;
        CTagNode* up = node->GetParent();
        for (int visited = 0; !at && up && visited < MaxSearchLevels;
             ++visited, up = up->GetParent()) {
            if (up->GetDimension(nullptr, nullptr, nullptr) > 0 && ++arrays == level) at = up;
        }
        moved = at;
    }
    u16 index[3] = {0, 0, 0}, upper[3] = {0, 0, 0}, lower[3] = {0, 0, 0};
    int count = moved ? moved->GetDimension(index, upper, lower) : 0;
    if (count < 0) count = 0;
    // Saved before EvalOffset rewrites index, so a later failure can restore the old subscripts.
    const OffsetUndo before{moved, count, {index[0], index[1], index[2]}};

    int newBit = bit;
    const int moveResult =
        CTagLib::EvalOffset(count, upper, lower, index, shift, bits, bits > 0 ? &newBit : nullptr);
    // Any result other than 1 means no move. That result is passed to the caller along with an
    // unchanged copy of the reference.
    if (moveResult != 1) {
        *result = moveResult;
        if (wcslen(tag) > size_t(room)) return nullptr;
        // tag may be the previous answer in the same buffer
        return wmemmove(out, tag, wcslen(tag) + 1);
    }
    // Stores the moved subscripts so the resolved text below shows them.
    if (count > 0) moved->SetDimension(count, index, nullptr, nullptr);

    // Station prefix, full name with subscripts, and the bit when the reference had one.
    wchar_t name[BufRoom + 1];
    int nameLen = 0;
    // Asks for the full name with subscripts, now showing the moved indices.
    const wchar_t* full = node->GetResolvedText(1, &nameLen, name, BufRoom, 0, 0);
    wchar_t bitText[16] = L"";
    if (bit >= 0) swprintf(bitText, 16, L".%d", newBit);
    // For example, a prefix of 4, a name of 10 and ".3" need 16 characters.
    const size_t total = size_t(prefixLen) + (full ? size_t(nameLen) : 0) + wcslen(bitText);
    // Restoring the saved subscripts leaves the tree as it was when the answer cannot be built.
    if (!full || total > size_t(room)) {
        before.Restore();
        *result = 0;
        return nullptr;
    }
    // wmemmove is used because out may be the same buffer as tag, where the prefix already sits.
    wmemmove(out, tag, size_t(prefixLen));
    wmemcpy(out + prefixLen, full, size_t(nameLen));
    wcscpy(out + prefixLen + nameLen, bitText);
    *result = 1;
    *undo = before;
    return out;
}

const char* CTagHandle::GetTagOffsetAddress(const char* tag, int shift, int level, int* result,
                                            char* out, int room) {
    return GetTagOffsetAddress(0, tag, shift, level, result, out, room);
}

const char* CTagHandle::GetTagOffsetAddress(int utf8, const char* tag, int shift, int level,
                                            int* result, char* out, int room) {
    const int codePage = CodePageOf(utf8);
    wchar_t wide[BufRoom + 1];
    if (!Widen(tag, codePage, wide)) {
        if (result) *result = -1;
        return nullptr;
    }
    wchar_t scratch[BufRoom + 1];
    OffsetUndo undo{};
    int moveResult = 0;
    // The wide answer goes to a local buffer first, so a failed 8-bit conversion can still be
    // undone.
    const wchar_t* moved = MoveOffset(wide, shift, level, &moveResult, scratch, BufRoom, &undo);
    if (result) *result = moveResult;
    if (!moved) return nullptr;
    out = ResultBuffer(out, room, m_OffsetBufM);
    const char* text = CTagLib::W2Multi(moved, codePage, out, room);
    // Only a completed move needs undoing; other results never touched the tree.
    if (!text && moveResult == 1) {
        // The answer does not fit: the move did not happen.
        undo.Restore();
        if (result) *result = 0;
    }
    return text;
}

const char* CTagHandle::ResolveAddress(CTagNode* node, char* out, int room, int* outLen,
                                       CTagDefinition::OffsetInfo* info) {
    if (!node) return nullptr;
    // Hidden names are left out of the address. The text uses the per-handle wide buffer.
    const wchar_t* text =
        node->GetResolvedText(1, nullptr, m_ResolveBufW, BufRoom, 0, TAGMASK_HIDDENNAME);
    if (!text) return nullptr;
    out = ResultBuffer(out, room, m_ResolveBufM);
    const char* converted = CTagLib::W2Multi(text, m_CodePage, out, room);
    if (!converted) return nullptr;
    // This length counts the terminator, unlike the lengths of the name-text forms below.
    if (outLen) *outLen = int(strlen(converted)) + 1;
    if (info) {
        // Both offsets are always reported as zero.
        info->BitOffset = 0;
        info->ByteOffset = 0;
    }
    return converted;
}

// ---- Text forms --------------------------------------------------------------------------

const wchar_t* CTagHandle::GetNameText(CTagNode* node, int withDim, int* outLen, wchar_t* buf,
                                       int bufLen) {
    // A null node stands for the root.
    if (!node) node = m_Root;
    return node ? node->GetNameText(withDim, outLen, buf, bufLen) : nullptr;
}

const char* CTagHandle::GetNameTextM(CTagNode* node, int withDim, int* outLen, char* buf,
                                     int bufLen) {
    // Goes through the per-handle wide buffer before the conversion to 8-bit text.
    const wchar_t* wide = GetNameText(node, withDim, nullptr, m_NameBufW, BufRoom);
    if (!wide) return nullptr;
    buf = ResultBuffer(buf, bufLen, m_NameBufM);
    const char* text = CTagLib::W2Multi(wide, m_CodePage, buf, bufLen);
    // The length counts bytes of the converted text, without the terminator.
    if (text && outLen) *outLen = int(strlen(text));
    return text;
}

const wchar_t* CTagHandle::GetNameTextRef(CTagNode* node) {
    if (!node) node = m_Root;
    return node ? node->GetNameTextRef() : nullptr;
}

const wchar_t* CTagHandle::GetResolvedText(CTagNode* node, int withDim, int* outLen, wchar_t* buf,
                                           int bufLen, int skipLevels, unsigned hideMask) {
    return node ? node->GetResolvedText(withDim, outLen, buf, bufLen, skipLevels, hideMask)
                : nullptr;
}

const char* CTagHandle::GetResolvedTextM(CTagNode* node, int withDim, int* outLen, char* buf,
                                         int bufLen, int skipLevels, unsigned hideMask) {
    // The wide text goes to the resolve buffer that ResolveAddress also uses, so the two overwrite
    // each other.
    const wchar_t* wide =
        GetResolvedText(node, withDim, nullptr, m_ResolveBufW, BufRoom, skipLevels, hideMask);
    if (!wide) return nullptr;
    buf = ResultBuffer(buf, bufLen, m_ResolveBufM);
    const char* text = CTagLib::W2Multi(wide, 0, buf, bufLen);
    if (text && outLen) *outLen = int(strlen(text));
    return text;
}

const wchar_t* CTagHandle::GetTypeText(CTagNode* node) {
    const TagInfo* info = GetTagInfo(node);
    return info ? info->TypeText : nullptr;
}

const char* CTagHandle::GetTypeTextM(CTagNode* node) {
    const wchar_t* text = GetTypeText(node);
    // Always uses the per-handle buffer, so the next call overwrites the previous answer.
    return text ? CTagLib::W2Multi(text, m_CodePage, m_TypeBufM, BufRoom) : nullptr;
}

const char* CTagHandle::GetAddrTextM(CTagNode* node) {
    const TagInfo* info = GetTagInfo(node);
    // Returns the stored 8-bit text itself, not a copy.
    return info ? info->AddrText : nullptr;
}

const wchar_t* CTagHandle::GetAddrText(CTagNode* node) {
    return GetAddrTextW(node, unsigned(m_CodePage));
}

const wchar_t* CTagHandle::GetAddrTextW(CTagNode* node, unsigned codePage) {
    const TagInfo* info = GetTagInfo(node);
    if (!info || !info->AddrText) return nullptr;
    // Converts with the given code page into the per-handle wide buffer.
    return CTagLib::Multi2W(info->AddrText, int(codePage), m_AddrBufW, BufRoom);
}

void CTagHandle::SetText(const wchar_t* text, CTagNode* node) {
    if (!node) node = m_Root;
    if (!node || !text) return;
    // The index holds views into node names, so it must be dropped before a name changes.
    InvalidateIndex();
    node->SetNode(text, 0, 0, nullptr, 0);
}

void CTagHandle::SetTextM(const char* text, CTagNode* node) {
    SetTextM(0, text, node);
}

void CTagHandle::SetTextM(int utf8, const char* text, CTagNode* node) {
    wchar_t wide[BufRoom + 1];
    // When the text cannot be converted, the node is left unchanged.
    if (text && CTagLib::Multi2W(text, CodePageOf(utf8), wide, BufRoom)) SetText(wide, node);
}

// ---- Tree access -------------------------------------------------------------------------

int CTagHandle::GetAllNodes(CTagNode** out) {
    // out must have room for every node the expansion returns, since no size is passed.
    if (!m_Root || !out || m_NodeCount == 0) return 0;
    return m_Root->ExpandNodes(out, m_LeafMask, m_BranchMask);
}

int CTagHandle::GetAllNodes(std::vector<CTagNode*>* out) {
    if (!m_Root || !out) return 0;
    // An allocation failure while growing the vector returns 0 instead of throwing.
    try {
        return m_Root->ExpandNodes(out, m_LeafMask, m_BranchMask);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

CTagNode* CTagHandle::GetNodeByIndex(unsigned index) {
    return m_Root ? m_Root->DiscoverNode(index, m_LeafMask, m_BranchMask) : nullptr;
}

void CTagHandle::Sort(int ascending, int caseSensitive) {
    if (!m_Root) return;
    // Sorting changes sibling order and with it the first match, so the index is dropped first.
    InvalidateIndex();
    // The root takes the first node after sorting whenever Sort returns one.
    if (CTagNode* first = m_Root->Sort(ascending, caseSensitive)) m_Root = first;
}

int CTagHandle::GetTreeInfo(CTagNode* node, CTagDefinition::TreeInfo* info) {
    if (!node) return -1;
    // Without an info block only the level is returned.
    if (!info) return node->GetLevel();
    const int level = node->GetTreeInfo(info);
    // Accessible means a leaf with a nonzero low byte in its mask.
    info->Accessible = !node->GetChild() && (node->GetMask() & 0xFF) != 0;
    return level;
}

CTagNode* CTagHandle::GetChild(CTagNode* node) {
    return node ? node->GetChild() : nullptr;
}

CTagNode* CTagHandle::GetNext(CTagNode* node) {
    return node ? node->GetNext() : nullptr;
}

CTagNode* CTagHandle::GetParent(CTagNode* node) {
    return node ? node->GetParent() : nullptr;
}

int CTagHandle::GetLevel(CTagNode* node) {
    return node ? node->GetLevel() : -1;
}

int CTagHandle::GetDimension(CTagNode* node, u16* index, u16* upper, u16* lower) {
    return node ? node->GetDimension(index, upper, lower) : -1;
}

int CTagHandle::SetDimension(CTagNode* node, int count, const u16* index, const u16* upper,
                             const u16* lower) {
    // Returns the number of dimensions actually stored. Failure, or a node left without a
    // dimension block, gives 0.
    if (!node || !node->SetDimension(count, index, upper, lower)) return 0;
    const int stored = node->GetDimension(nullptr, nullptr, nullptr);
    return stored > 0 ? stored : 0;
}

CTagNode* CTagHandle::GetChildByText(CTagNode* node, const wchar_t* text, int len) {
    return node && text ? node->GetChildByText(1, text, len) : nullptr;
}

CTagNode* CTagHandle::GetNextByText(CTagNode* node, const wchar_t* text, int len) {
    return node && text ? node->GetNextByText(1, text, len) : nullptr;
}

// ---- Filter ------------------------------------------------------------------------------

namespace {
typedef int (*SubstringTest)(int, int, int, const wchar_t*, int, const wchar_t*);

// Entries are written to out as the walk goes. Only the first committed entries are reported, so
// later writes can overwrite abandoned ones.
struct FilterContext {
    const CTagDefinition::KeyInfo* keys;
    CTagNode** out;
    SubstringTest test;
    int count;
    int keyAt[MaxSearchLevels + 1]; // index of the next key to match, per level
    int posAt[MaxSearchLevels + 1]; // output position of the node written at each level
    int committed;                  // entries that complete a match (with their paths)
    int written;                    // entries written, committed or not
    int previousLevel;
};

// 1 when the key matches the name in the way its mode asks.
bool FilterKeyMatches(const FilterContext& c, const CTagDefinition::KeyEntry& key, CTagNode* node) {
    const wchar_t* name = node->GetNameTextRef();
    const int nameLen = node->GetLength();
    switch (key.Mode) {
    case 1:
    case 5:
        return c.test(0, -1, nameLen, name, key.Length, key.Text) >= 0;
    case 2:
    case 4:
    case 6:
    case 8:
        return c.test(1, 0, nameLen, name, key.Length, key.Text) >= 0;
    case 3:
    case 7:
        return c.test(0, 0, nameLen, name, key.Length, key.Text) >= 0;
    default:
        return false;
    }
}
} // namespace

int CTagHandle::TravelToFilterName(void* ctx, const CTagNode::ParaTravelTree* para) {
    FilterContext* c = static_cast<FilterContext*>(ctx);
    CTagNode* node = para->Node;
    // Clamping the level keeps keyAt[level + 1] and posAt within their arrays.
    const int level = std::min(int(para->Level), MaxSearchLevels - 1);
    // Top-level nodes always start with the first key. Deeper nodes take the key left to them by
    // their parent.
    int k = level == 0 ? 0 : c->keyAt[level];

    // Entries of an abandoned path are dropped: a node goes right after its parent's
    // entry (whose children are being visited, so it was written), or after the last
    // committed entry. This also drops a previous sibling whose children were never
    // visited, which a reset on the way up alone would keep.
    const int start = level == 0 ? 0 : c->posAt[level - 1] + 1;
    c->written = std::max(start, c->committed);
    c->previousLevel = level;

    // Once all keys are used, every node below is written without a test.
    if (k < c->count) {
        const CTagDefinition::KeyEntry& key = c->keys->Key[k];
        const bool branch = node->GetChild() != nullptr;
        if (FilterKeyMatches(*c, key, node))
            ++k;
        else if (key.Mode >= 5 && key.Mode <= 8)
            return 0;
        else if (!branch)
            return 0; // a branch stays as a path node without using the key
    }
    // For example, A matches key 0 at position 0 and its child B, a leaf that fails key 1, is
    // dropped. The next child C then starts at posAt[0] + 1 = 1.
    c->posAt[level] = c->written;
    c->out[c->written++] = node;
    // Completing the last key commits this entry and the path written before it.
    if (k >= c->count) c->committed = c->written;
    // Children of this node continue with key k.
    c->keyAt[level + 1] = k;
    return 1;
}

int CTagHandle::FilterName(const wchar_t* filter, CTagNode** out, int caseSensitive) {
    if (m_NodeCount == 0 || !m_Root || !filter || !out) return 0;
    // The leading-dot setting of the handle is passed to the filter parser.
    CTagDefinition::KeyInfo* keys = CTagNode::ParseFilterKey(filter, 0, 0, m_LeadingDot);
    if (!keys) return 0;
    FilterContext ctx{};
    ctx.keys = keys;
    ctx.out = out;
    // The case flag only selects which substring test compares names and key texts.
    ctx.test = caseSensitive ? &CTagNode::SensitiveSearch : &CTagNode::InsensitiveSearch;
    ctx.count = keys->Count;
    ctx.previousLevel = -1;
    // The walk uses the handle's leaf and branch masks, as node expansion does.
    m_Root->DoTravelTree(&ctx, &CTagHandle::TravelToFilterName, m_LeafMask, m_BranchMask);
    free(keys);
    // Only committed entries count. out may hold abandoned entries past that count, so it needs
    // room for as many nodes as the walk visits.
    return ctx.committed;
}
