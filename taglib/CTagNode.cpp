#include "CTagNode.h"

#include "AsciiCase.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

wchar_t CTagNode::m_NameBuf[CTagNode::NameRoom + 1];
wchar_t CTagNode::m_ResolvedBuf[CTagNode::NameRoom + 1];
CTagNode::NodeOp CTagNode::m_NodeOp;

namespace {

using NodeData = CTagNode::NodeData;
using NodeDimension = CTagNode::NodeDimension;
using NodeOp = CTagNode::NodeOp;

constexpr int MaxDims = 3;
// NodeData::Length is 16-bit: longer names are refused.
constexpr int MaxNameLength = 0xFFFF;
// Deepest chain GetResolvedText composes (the node and 30 ancestors).
constexpr int MaxChain = 31;
// Bytes of an 8-bit name worth converting: no code page needs more than 4 bytes for a
// character, so anything longer cannot fit the 256-character name room.
constexpr size_t MaxMultiNameBytes = 4 * CTagNode::NameRoom;

// Subscripts parsed from an array element name (first output of CheckDimension).
struct Subscripts {
    int Count = 0;
    u16 Value[MaxDims] = {0, 0, 0};
};

using AsciiCase::Fold;

// Length of a caller's name: len characters (stopping early at a terminator), or up to
// the terminator when len < 1; -1 for a null name or one longer than Length can hold.
int NameLength(const wchar_t* name, int len) {
    if (!name) return -1;
    size_t n = wcsnlen(name, len < 1 ? size_t(MaxNameLength) + 1 : size_t(len));
    return n > size_t(MaxNameLength) ? -1 : int(n);
}

// True when the payload's name is exactly the n characters at name.
bool SameName(const NodeData* d, const wchar_t* name, int n, bool exact) {
    if (!d || d->Length != n) return false;
    const wchar_t* t = d->Text;
    // siblings often share a prefix and differ at the end (Motor1, Motor2): look there first
    if (n > 0 && Fold(t[n - 1]) != Fold(name[n - 1])) return false;
    if (exact) return wmemcmp(t, name, n) == 0;
    for (int i = 0; i < n; ++i)
        if (Fold(t[i]) != Fold(name[i])) return false;
    return true;
}

// True when the payload's name equals the zero-terminated text.
bool NameEquals(const NodeData* d, const wchar_t* text, bool exact) {
    const wchar_t* t = d->Text;
    int n = d->Length;
    for (int i = 0; i < n; ++i) {
        // a shorter text meets its terminator here, which never equals a name character
        if (exact ? t[i] != text[i] : Fold(t[i]) != Fold(text[i])) return false;
    }
    return text[n] == 0;
}

// New payload for a name of exactly n characters, with a zeroed dimension block when
// withDim; null when out of memory (or larger than the arena's blocks).
NodeData* NewData(void* arena, const wchar_t* name, int n, bool withDim, void* handle,
                  int handleSize) {
    size_t textEnd = offsetof(NodeData, Text) + sizeof(wchar_t) * (size_t(n) + 1);
    size_t dimEnd = textEnd + (withDim ? sizeof(NodeDimension) : 0);
    size_t copyAt = (dimEnd + 7) & ~size_t(7);
    size_t size = handleSize > 0 ? copyAt + size_t(handleSize) : dimEnd;
    if (size > UINT_MAX) return nullptr;
    void* block = arena ? CTagLib::FlatMemAlloc(static_cast<CTagLib::FlatMem*>(arena),
                                                static_cast<unsigned>(size))
                        : std::malloc(size);
    if (!block) return nullptr;
    char* base = static_cast<char*>(block);
    NodeData* d = static_cast<NodeData*>(block);
    d->Length = static_cast<u16>(n);
    wchar_t* text = d->Text;
    wmemcpy(text, name, n);
    text[n] = 0;
    d->Dimension = nullptr;
    if (withDim) {
        d->Dimension = reinterpret_cast<NodeDimension*>(base + textEnd);
        std::memset(d->Dimension, 0, sizeof(NodeDimension));
    }
    if (handleSize > 0) {
        void* copy = base + copyAt;
        if (handle)
            std::memcpy(copy, handle, size_t(handleSize));
        else
            std::memset(copy, 0, size_t(handleSize));
        d->Handle = copy;
    } else {
        d->Handle = handle;
    }
    return d;
}

// Payload of the building operations. name is exactly n characters (origLen is the
// caller's length, used when the subscripts are parsed from the name); array carries
// the subscripts of an array element name, which become Count and Upper.
NodeData* MakeData(void* arena, const wchar_t* name, int origLen, int n, const NodeOp* op,
                   const Subscripts* array) {
    if (!array && op->HasDimension < 0)
        return CTagNode::AllocateData(arena, name, origLen, -1, op->Handle, op->HandleSize);
    bool withDim = op->HasDimension != 0 || (array && array->Count > 0);
    NodeData* d = NewData(arena, name, n, withDim, op->Handle, op->HandleSize);
    if (d && array && array->Count > 0) {
        d->Dimension->Count = static_cast<unsigned char>(array->Count);
        for (int i = 0; i < array->Count; ++i)
            d->Dimension->Upper[i] = array->Value[i];
    }
    return d;
}

CTagNode* MakeNode(void* arena, const wchar_t* name, int origLen, int n, const NodeOp* op,
                   const Subscripts* array) {
    CTagNode* node = new (std::nothrow) CTagNode(arena);
    if (!node) return nullptr;
    node->m_Data = MakeData(arena, name, origLen, n, op, array);
    if (!node->m_Data) {
        delete node;
        return nullptr;
    }
    return node;
}

// The compared length of a plain name: the part before '[' when the subscripts are
// parsed from it, else the caller's length. False for a null or malformed name.
bool ResolveName(const wchar_t* name, int len, const NodeOp* op, int* n) {
    if (!name) return false;
    if (op->HasDimension < 0) {
        u16 first[MaxDims], second[MaxDims], third[MaxDims];
        int r = CTagLib::CheckDimension(len, name, MaxDims, n, first, second, third);
        return r >= 0 && *n <= MaxNameLength;
    }
    *n = NameLength(name, len);
    return *n >= 0;
}

// Splits an array element name into the part before '[' and its subscripts; marks
// op as wanting a dimension block when there are subscripts. False when malformed.
bool ResolveArrayName(const wchar_t* name, int len, NodeOp* op, int* n, Subscripts* sub) {
    if (!name) return false;
    u16 second[MaxDims], third[MaxDims];
    int r = CTagLib::CheckDimension(len, name, MaxDims, n, sub->Value, second, third);
    if (r < 0 || *n < 0 || *n > MaxNameLength) return false;
    sub->Count = std::min(r, MaxDims);
    if (sub->Count > 0) op->HasDimension = 1;
    return true;
}

// AddNext: fills an empty start node, returns a sibling of the same name (per
// op->Compare), or appends a new node after the last sibling.
CTagNode* AppendOrFind(CTagNode* start, const wchar_t* name, int origLen, int n, NodeOp* op,
                       const Subscripts* array) {
    if (!start->m_Data) {
        NodeData* d = MakeData(start->m_Arena, name, origLen, n, op, array);
        if (!d) return nullptr;
        start->m_Data = d;
        op->Created = 1;
        return start;
    }
    bool check = op->Compare >= 0;
    bool exact = op->Compare > 0;
    CTagNode* last = start;
    for (CTagNode* p = start; p; p = p->m_Next) {
        if (check && SameName(p->m_Data, name, n, exact)) {
            NodeDimension* dim = p->m_Data->Dimension;
            if (array && dim) {
                for (int i = 0; i < array->Count; ++i)
                    dim->Upper[i] = std::max(dim->Upper[i], array->Value[i]);
            }
            op->Created = 0;
            return p;
        }
        last = p;
    }
    CTagNode* node = MakeNode(start->m_Arena, name, origLen, n, op, array);
    if (!node) return nullptr;
    last->m_Next = node;
    node->m_Parent = last->m_Parent;
    op->Created = 1;
    return node;
}

CTagNode* AppendChild(CTagNode* parent, const wchar_t* name, int origLen, int n, NodeOp* op,
                      const Subscripts* array) {
    if (parent->m_Child) return AppendOrFind(parent->m_Child, name, origLen, n, op, array);
    CTagNode* node = MakeNode(parent->m_Arena, name, origLen, n, op, array);
    if (!node) return nullptr;
    parent->m_Child = node;
    node->m_Parent = parent;
    op->Created = 1;
    return node;
}

// Converts an 8-bit name (len bytes, or up to the terminator when len < 1) into out,
// which holds NameRoom + 1 characters; the wide length, or -1 when it fails or does not
// fit.
int ToWide(const char* name, int len, int codePage, wchar_t* out) {
    if (!name) return -1;
    const char* source = name;
    char part[MaxMultiNameBytes + 1];
    if (len >= 1) {
        size_t bytes = strnlen(name, size_t(len));
        if (bytes > MaxMultiNameBytes) return -1;
        std::memcpy(part, name, bytes);
        part[bytes] = 0;
        source = part;
    }
    if (!CTagLib::Multi2W(source, codePage, out, CTagNode::NameRoom)) return -1;
    return int(wcsnlen(out, CTagNode::NameRoom + 1));
}

// The building operations: as a child of node or as its sibling, with array element
// collapsing when array is set. A null op stands for the all-zero defaults.
CTagNode* Build(CTagNode* node, bool asChild, bool array, const wchar_t* name, int len,
                NodeOp* op) {
    NodeOp local = CTagNode::m_NodeOp;
    if (!op) op = &local;
    int n = 0;
    Subscripts sub;
    if (!(array ? ResolveArrayName(name, len, op, &n, &sub) : ResolveName(name, len, op, &n)))
        return nullptr;
    const Subscripts* parsed = array ? &sub : nullptr;
    int origLen = array ? n : len;
    return asChild ? AppendChild(node, name, origLen, n, op, parsed)
                   : AppendOrFind(node, name, origLen, n, op, parsed);
}

// The 8-bit building operations: convert with op->CodePage, then build.
using WideBuild = CTagNode* (CTagNode::*)(const wchar_t*, int, NodeOp*);
CTagNode* BuildM(CTagNode* node, WideBuild build, const char* name, int len, NodeOp* op) {
    NodeOp local = CTagNode::m_NodeOp;
    if (!op) op = &local;
    wchar_t wide[CTagNode::NameRoom + 1];
    int n = ToWide(name, len, op->CodePage, wide);
    return n < 0 ? nullptr : (node->*build)(wide, n, op);
}

NodeOp DefaultOp(const NodeOp* op) {
    return op ? *op : CTagNode::m_NodeOp;
}

// Writes the name, with its subscripts when withDim and a dimension block exist, into
// buf, which holds room + 1 characters. The length, or -1 when it does not fit.
int WriteName(const NodeData* d, int withDim, wchar_t* buf, int room) {
    int len = d->Length;
    if (len > room) return -1;
    wmemcpy(buf, d->Text, len);
    const NodeDimension* dim = withDim ? d->Dimension : nullptr;
    int count = dim ? std::min<int>(dim->Count, MaxDims) : 0;
    for (int i = 0; i < count; ++i) {
        // a separator and at least one digit; PrintSubscript reads a room below 1 as 256
        if (room - len < 2) return -1;
        buf[len++] = i ? L',' : L'[';
        int w = CTagLib::PrintSubscript(buf + len, room - len, dim->Index[i], 0);
        if (w < 0) return -1;
        len += w;
    }
    if (count > 0) {
        if (room - len < 1) return -1;
        buf[len++] = L']';
    }
    buf[len] = 0;
    return len;
}

// Room of a text operation: bufLen, or 256 when below 1; the class-wide buffers (no buf)
// never take more than their own 256 characters.
int TextRoom(const wchar_t* buf, int bufLen) {
    int room = bufLen < 1 ? int(CTagNode::NameRoom) : bufLen;
    return buf ? room : std::min(room, int(CTagNode::NameRoom));
}

void FreePayload(CTagNode* node) {
    if (node->m_Data && !node->m_Arena) std::free(node->m_Data);
    node->m_Data = nullptr;
}

// Frees every node of the list at head with all their subtrees. No recursion and no
// memory: each node's child list is spliced in front of the rest of the work list.
void FreeList(CTagNode* head) {
    while (head) {
        CTagNode* node = head;
        if (node->m_Child) {
            CTagNode* tail = node->m_Child;
            while (tail->m_Next)
                tail = tail->m_Next;
            tail->m_Next = node->m_Next;
            head = node->m_Child;
        } else {
            head = node->m_Next;
        }
        node->m_Child = nullptr;
        node->m_Next = nullptr;
        delete node;
    }
}

// Sort order of names: characters as unsigned code units (A-Z folded to a-z when not
// case-sensitive); a prefix sorts before the longer name. A node without payload has
// an empty name.
int CompareNames(const CTagNode* a, const CTagNode* b, bool caseSensitive) {
    const wchar_t* ta = a->m_Data ? a->m_Data->Text : L"";
    const wchar_t* tb = b->m_Data ? b->m_Data->Text : L"";
    int la = a->m_Data ? a->m_Data->Length : 0;
    int lb = b->m_Data ? b->m_Data->Length : 0;
    int n = std::min(la, lb);
    for (int i = 0; i < n; ++i) {
        unsigned ca = caseSensitive ? unsigned(ta[i]) : Fold(ta[i]);
        unsigned cb = caseSensitive ? unsigned(tb[i]) : Fold(tb[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

struct SortOrder {
    bool Ascending;
    bool CaseSensitive;
    // True when b must come before a although it comes later in the list.
    bool Before(const CTagNode* b, const CTagNode* a) const {
        int c = CompareNames(b, a, CaseSensitive);
        return Ascending ? c < 0 : c > 0;
    }
};

// Stable merge of two sorted lists; on equal names the nodes of a (the earlier ones)
// come first.
CTagNode* Merge(CTagNode* a, CTagNode* b, const SortOrder& order) {
    CTagNode* head = nullptr;
    CTagNode** tail = &head;
    while (a && b) {
        if (order.Before(b, a)) {
            *tail = b;
            b = b->m_Next;
        } else {
            *tail = a;
            a = a->m_Next;
        }
        tail = &(*tail)->m_Next;
    }
    *tail = a ? a : b;
    return head;
}

// Stable bottom-up merge sort of one sibling list. Equal names keep their order, which
// is exactly the order an insertion sort that places each node after all the nodes not
// greater (ascending) or not smaller (descending) than it produces.
CTagNode* SortList(CTagNode* list, const SortOrder& order) {
    CTagNode* bins[64] = {}; // bins[i] holds 2^i nodes; 64 bins cover any list
    int used = 0;
    while (list) {
        CTagNode* carry = list;
        list = list->m_Next;
        carry->m_Next = nullptr;
        int i = 0;
        for (; i < used && bins[i]; ++i) {
            carry = Merge(bins[i], carry, order);
            bins[i] = nullptr;
        }
        if (i == 64) --i; // unreachable: a list of 2^64 nodes
        bins[i] = carry;
        if (i == used) ++used;
    }
    CTagNode* result = nullptr;
    for (int i = 0; i < used; ++i)
        if (bins[i]) result = Merge(bins[i], result, order);
    return result;
}

// Set when TravelToSetVector could not grow its vector, so ExpandNodes can report it.
bool g_VectorFailed = false;

struct DiscoverContext {
    unsigned Index;
    CTagNode* Node;
};

} // namespace

// ---- Construction and payload ------------------------------------------------------

CTagNode::CTagNode(void* arena)
    : m_Mask(0), m_Data(nullptr), m_Parent(nullptr), m_Next(nullptr), m_Child(nullptr),
      m_Level(~0u), m_Arena(arena) {}

CTagNode::CTagNode(const wchar_t* name, int len, int hasDim, void* handle, int handleSize,
                   void* arena)
    : CTagNode(arena) {
    m_Data = AllocateData(arena, name, len, hasDim, handle, handleSize);
}

CTagNode::CTagNode(const wchar_t* name, int len, const NodeOp* op, void* arena) : CTagNode(arena) {
    NodeOp o = DefaultOp(op);
    m_Data = AllocateData(arena, name, len, o.HasDimension, o.Handle, o.HandleSize);
}

CTagNode::CTagNode(const char* name, int len, int hasDim, void* handle, int handleSize,
                   int codePage, void* arena)
    : CTagNode(arena) {
    wchar_t wide[NameRoom + 1];
    int n = ToWide(name, len, codePage, wide);
    if (n >= 0) m_Data = AllocateData(arena, wide, n, hasDim, handle, handleSize);
}

CTagNode::CTagNode(const char* name, int len, const NodeOp* op, void* arena) : CTagNode(arena) {
    NodeOp o = DefaultOp(op);
    wchar_t wide[NameRoom + 1];
    int n = ToWide(name, len, o.CodePage, wide);
    if (n >= 0) m_Data = AllocateData(arena, wide, n, o.HasDimension, o.Handle, o.HandleSize);
}

CTagNode::~CTagNode() {
    Clear();
}

CTagNode::NodeData* CTagNode::AllocateData(void* arena, const wchar_t* name, int len, int hasDim,
                                           void* handle, int handleSize) {
    if (!name) return nullptr;
    Subscripts sub;
    int n = 0;
    if (hasDim < 0) {
        u16 second[MaxDims], third[MaxDims];
        sub.Count = CTagLib::CheckDimension(len, name, MaxDims, &n, sub.Value, second, third);
        if (sub.Count < 0 || n < 0 || n > MaxNameLength) return nullptr;
        sub.Count = std::min(sub.Count, MaxDims);
    } else {
        n = NameLength(name, len);
        if (n < 0) return nullptr;
    }
    NodeData* d = NewData(arena, name, n, hasDim != 0, handle, handleSize);
    if (d && sub.Count > 0) {
        NodeDimension* dim = d->Dimension;
        dim->Count = static_cast<unsigned char>(sub.Count);
        for (int i = 0; i < sub.Count; ++i)
            dim->Upper[i] = dim->Lower[i] = dim->Index[i] = sub.Value[i];
    }
    return d;
}

CTagNode* CTagNode::SetNode(const wchar_t* name, int len, int hasDim, void* handle,
                            int handleSize) {
    NodeData* d = AllocateData(m_Arena, name, len, hasDim, handle, handleSize);
    if (!d) return nullptr;
    FreePayload(this);
    m_Data = d;
    return this;
}

CTagNode* CTagNode::SetNodeM(const char* name, int len, int hasDim, void* handle, int handleSize,
                             int codePage) {
    wchar_t wide[NameRoom + 1];
    int n = ToWide(name, len, codePage, wide);
    return n < 0 ? nullptr : SetNode(wide, n, hasDim, handle, handleSize);
}

CTagNode* CTagNode::SetNodeOp(const wchar_t* name, int len, const NodeOp* op) {
    NodeOp o = DefaultOp(op);
    return SetNode(name, len, o.HasDimension, o.Handle, o.HandleSize);
}

CTagNode* CTagNode::SetNodeOpM(const char* name, int len, const NodeOp* op) {
    NodeOp o = DefaultOp(op);
    return SetNodeM(name, len, o.HasDimension, o.Handle, o.HandleSize, o.CodePage);
}

void CTagNode::SetHandle(void* handle, int) {
    if (m_Data) m_Data->Handle = handle;
}

void* CTagNode::GetHandle() const {
    return m_Data ? m_Data->Handle : nullptr;
}

CTagNode::NodeData* CTagNode::GetNodeData() const {
    return m_Data;
}

int CTagNode::GetLength() const {
    return m_Data ? m_Data->Length : 0;
}

const wchar_t* CTagNode::GetNameTextRef() const {
    return m_Data ? m_Data->Text : nullptr;
}

// ---- Tree building -----------------------------------------------------------------

CTagNode* CTagNode::AddChild(const wchar_t* name, int len, NodeOp* op) {
    return Build(this, true, false, name, len, op);
}

CTagNode* CTagNode::AddChild(int compare, const wchar_t* name, int len, int hasDim, void* handle,
                             int handleSize) {
    NodeOp op{compare, handle, handleSize, 0, hasDim, 0};
    return AddChild(name, len, &op);
}

CTagNode* CTagNode::AddChildM(const char* name, int len, NodeOp* op) {
    return BuildM(this, &CTagNode::AddChild, name, len, op);
}

CTagNode* CTagNode::AddChild(int compare, const char* name, int len, int hasDim, void* handle,
                             int handleSize, int codePage) {
    NodeOp op{compare, handle, handleSize, codePage, hasDim, 0};
    return AddChildM(name, len, &op);
}

CTagNode* CTagNode::AddNext(const wchar_t* name, int len, NodeOp* op) {
    return Build(this, false, false, name, len, op);
}

CTagNode* CTagNode::AddNext(int compare, const wchar_t* name, int len, int hasDim, void* handle,
                            int handleSize) {
    NodeOp op{compare, handle, handleSize, 0, hasDim, 0};
    return AddNext(name, len, &op);
}

CTagNode* CTagNode::AddNextM(const char* name, int len, NodeOp* op) {
    return BuildM(this, &CTagNode::AddNext, name, len, op);
}

CTagNode* CTagNode::AddNext(int compare, const char* name, int len, int hasDim, void* handle,
                            int handleSize, int codePage) {
    NodeOp op{compare, handle, handleSize, codePage, hasDim, 0};
    return AddNextM(name, len, &op);
}

CTagNode* CTagNode::AddChildWithArray(const wchar_t* name, int len, NodeOp* op) {
    return Build(this, true, true, name, len, op);
}

CTagNode* CTagNode::AddChildWithArrayM(const char* name, int len, NodeOp* op) {
    return BuildM(this, &CTagNode::AddChildWithArray, name, len, op);
}

CTagNode* CTagNode::AddNextWithArray(const wchar_t* name, int len, NodeOp* op) {
    return Build(this, false, true, name, len, op);
}

CTagNode* CTagNode::AddNextWithArrayM(const char* name, int len, NodeOp* op) {
    return BuildM(this, &CTagNode::AddNextWithArray, name, len, op);
}

int CTagNode::DeleteChild(CTagNode* child) {
    if (!child || child->m_Parent != this) return 0;
    CTagNode** link = &m_Child;
    while (*link && *link != child)
        link = &(*link)->m_Next;
    if (!*link) return 0;
    *link = child->m_Next;
    child->m_Next = nullptr;
    delete child; // the destructor clears its subtree
    return 1;
}

CTagNode* CTagNode::Clear() {
    FreePayload(this);
    CTagNode* child = m_Child;
    CTagNode* next = m_Next;
    m_Child = nullptr;
    m_Next = nullptr;
    FreeList(child);
    FreeList(next);
    return this;
}

CTagNode* CTagNode::ClearChild() {
    CTagNode* child = m_Child;
    m_Child = nullptr;
    FreeList(child);
    return this;
}

void CTagNode::SetNext(CTagNode* next) {
    m_Next = next;
}

void CTagNode::UpdateLevel() {
    m_Level = m_Parent ? (m_Parent->GetLevel() + 1) & 0xFF : 0;
}

// ---- Access ------------------------------------------------------------------------

void CTagNode::SetMask(unsigned value, unsigned bits) {
    m_Mask = bits ? (m_Mask & ~bits) | (value & bits) : value;
}

int CTagNode::Size() const {
    int count = 0;
    for (const CTagNode* p = this; p && p->m_Data; p = p->m_Next)
        ++count;
    return count;
}

int CTagNode::ChildSize() const {
    int count = 0;
    try {
        std::vector<const CTagNode*> lists; // sibling lists still to count
        if (m_Child) lists.push_back(m_Child);
        while (!lists.empty()) {
            const CTagNode* p = lists.back();
            lists.pop_back();
            for (; p; p = p->m_Next) {
                ++count;
                if (p->m_Child) lists.push_back(p->m_Child);
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return count;
}

int CTagNode::GetTreeInfo(CTagDefinition::TreeInfo* info) const {
    if (info) {
        info->HasChild = m_Child ? 1 : 0;
        info->DimCount = (m_Data && m_Data->Dimension) ? m_Data->Dimension->Count : 0;
        info->Accessible = 0;
    }
    return GetLevel();
}

// ---- Dimensions --------------------------------------------------------------------

int CTagNode::GetDimension(u16* index, u16* upper, u16* lower) const {
    if (!m_Data || !m_Data->Dimension) return -1;
    const NodeDimension* dim = m_Data->Dimension;
    if (dim->Count == 0) return 0;
    if (index) std::copy(dim->Index, dim->Index + MaxDims, index);
    if (upper) std::copy(dim->Upper, dim->Upper + MaxDims, upper);
    if (lower) std::copy(dim->Lower, dim->Lower + MaxDims, lower);
    return dim->Count;
}

CTagNode* CTagNode::SetDimension(int count, const u16* index, const u16* upper, const u16* lower) {
    if (!m_Data) return this;
    NodeDimension* dim = m_Data->Dimension;
    if (!dim) return nullptr;
    int n = std::max(0, std::min(count, MaxDims));
    dim->Count = static_cast<unsigned char>(n);
    for (int i = 0; i < MaxDims; ++i) {
        if (lower) dim->Lower[i] = i < n ? lower[i] : 0;
        if (upper) dim->Upper[i] = i < n ? upper[i] : 0;
    }
    if (index) {
        for (int i = 0; i < MaxDims; ++i) {
            u16 v = i < n ? index[i] : 0;
            if (v < dim->Lower[i])
                v = dim->Lower[i];
            else if (v > dim->Upper[i])
                v = dim->Upper[i];
            dim->Index[i] = v;
        }
    }
    return this;
}

int CTagNode::TestDimension(int count, const u16* subscripts) const {
    if (!m_Data) return 0;
    const NodeDimension* dim = m_Data->Dimension;
    if (!dim) return count == 0 ? 1 : 0;
    if (count != dim->Count) return 0;
    if (count < 1) return 1;
    if (!subscripts) return 0;
    for (int i = 0; i < count && i < MaxDims; ++i)
        if (subscripts[i] < dim->Lower[i] || subscripts[i] > dim->Upper[i]) return -i;
    return 1;
}

void CTagNode::ResetDimension() {
    if (!m_Data || !m_Data->Dimension) return;
    NodeDimension* dim = m_Data->Dimension;
    std::copy(dim->Lower, dim->Lower + MaxDims, dim->Index);
}

// ---- Lookup and text ---------------------------------------------------------------

CTagNode* CTagNode::GetChildByText(int caseSensitive, const wchar_t* text, int len) const {
    return m_Child ? m_Child->GetNextByText(caseSensitive, text, len) : nullptr;
}

CTagNode* CTagNode::GetNextByText(int caseSensitive, const wchar_t* text, int) {
    if (!text) return nullptr;
    for (CTagNode* p = this; p; p = p->m_Next)
        if (p->m_Data && NameEquals(p->m_Data, text, caseSensitive != 0)) return p;
    return nullptr;
}

CTagNode* CTagNode::GetChildByTextM(int caseSensitive, const char* text, int len,
                                    int codePage) const {
    wchar_t wide[NameRoom + 1];
    if (ToWide(text, len, codePage, wide) < 0) return nullptr;
    return GetChildByText(caseSensitive, wide, 0);
}

CTagNode* CTagNode::GetNextByTextM(int caseSensitive, const char* text, int len, int codePage) {
    wchar_t wide[NameRoom + 1];
    if (ToWide(text, len, codePage, wide) < 0) return nullptr;
    return GetNextByText(caseSensitive, wide, 0);
}

const wchar_t* CTagNode::GetNameText(int withDim, int* outLen, wchar_t* buf, int bufLen) {
    if (!m_Data) return nullptr;
    if (!withDim || !m_Data->Dimension) {
        int n = m_Data->Length;
        if (!buf) {
            if (outLen) *outLen = n;
            return m_Data->Text;
        }
        if (bufLen < n) return nullptr;
        wmemcpy(buf, m_Data->Text, size_t(n) + 1);
        if (outLen) *outLen = n;
        return buf;
    }
    wchar_t* out = buf ? buf : m_NameBuf;
    int room = TextRoom(buf, bufLen);
    int n = WriteName(m_Data, withDim, out, room);
    if (n < 0) return nullptr;
    if (outLen) *outLen = n;
    return out;
}

const wchar_t* CTagNode::GetResolvedText(int withDim, int* outLen, wchar_t* buf, int bufLen,
                                         int skipLevels, unsigned hideMask) {
    wchar_t* out = buf ? buf : m_ResolvedBuf;
    int room = TextRoom(buf, bufLen);
    CTagNode* chain[MaxChain];
    int depth = 0;
    for (CTagNode* p = this; p; p = p->m_Parent) {
        if (depth == MaxChain) return nullptr;
        chain[depth++] = p;
    }
    int top = depth - 1 - std::max(skipLevels, 0);
    int len = 0;
    // A separator is written only once a name follows it, so a hidden tail (this node
    // hidden) leaves none behind and never makes a text that fits fail.
    bool separator = false;
    for (int i = top; i >= 0; --i) {
        const CTagNode* p = chain[i];
        if (p->m_Mask & hideMask) continue;
        if (!p->m_Data) return nullptr;
        if (separator) {
            if (room - len < 1) return nullptr;
            out[len++] = L'.';
        }
        int n = WriteName(p->m_Data, withDim, out + len, room - len);
        if (n < 0) return nullptr;
        len += n;
        separator = true;
    }
    out[len] = 0;
    if (outLen) *outLen = len;
    return out;
}

// ---- Walks -------------------------------------------------------------------------

int CTagNode::DoTravelTree(void* ctx, TravelTreeFunc cb, unsigned leafMask, unsigned branchMask) {
    CTagNode* entered[MaxLevels]; // the node entered at each level above the current one
    int level = 0;
    int count = 0;
    // A node without payload reuses the previous answer; one that comes first is
    // entered, so a payload-less root still shows its children.
    int answer = 1;
    CTagNode* node = this;
    for (;;) {
        if (!node) {
            if (level == 0) return count;
            node = entered[--level]->m_Next;
            continue;
        }
        unsigned mask = node->m_Child ? branchMask : leafMask;
        if (!(node->m_Mask & mask)) {
            ++count;
            if (node->m_Data) {
                node->m_Level = unsigned(level);
                ParaTravelTree para{unsigned(count), unsigned(level), node};
                answer = cb ? cb(ctx, &para) : 1;
                if (answer < 0) return count;
            }
            if (answer > 0 && node->m_Child && level < MaxLevels - 1) {
                entered[level++] = node;
                node = node->m_Child;
                continue;
            }
        }
        node = node->m_Next;
    }
}

int CTagNode::TravelToDiscoverNode(void* ctx, const ParaTravelTree* para) {
    DiscoverContext* c = static_cast<DiscoverContext*>(ctx);
    if (para->Index <= c->Index) return 1;
    c->Node = para->Node;
    return -1;
}

int CTagNode::TravelToSetArray(void* ctx, const ParaTravelTree* para) {
    static_cast<CTagNode**>(ctx)[para->Index - 1] = para->Node;
    return 1;
}

int CTagNode::TravelToSetVector(void* ctx, const ParaTravelTree* para) {
    try {
        static_cast<std::vector<CTagNode*>*>(ctx)->push_back(para->Node);
    } catch (const std::bad_alloc&) {
        g_VectorFailed = true;
        return -1;
    }
    return 1;
}

CTagNode* CTagNode::DiscoverNode(unsigned index, unsigned leafMask, unsigned branchMask) {
    DiscoverContext c{index, nullptr};
    DoTravelTree(&c, TravelToDiscoverNode, leafMask, branchMask);
    return c.Node;
}

int CTagNode::ExpandNodes(CTagNode** out, unsigned leafMask, unsigned branchMask) {
    if (!out) return DoTravelTree(nullptr, nullptr, leafMask, branchMask);
    return DoTravelTree(out, TravelToSetArray, leafMask, branchMask);
}

int CTagNode::ExpandNodes(std::vector<CTagNode*>* out, unsigned leafMask, unsigned branchMask) {
    if (!out) return DoTravelTree(nullptr, nullptr, leafMask, branchMask);
    g_VectorFailed = false;
    int count = DoTravelTree(out, TravelToSetVector, leafMask, branchMask);
    return g_VectorFailed ? -1 : count;
}

// ---- Sorting -----------------------------------------------------------------------

CTagNode* CTagNode::Sort(int ascending, int caseSensitive) {
    SortOrder order{ascending != 0, caseSensitive != 0};
    CTagNode* parent = m_Parent;
    CTagNode* first = SortList(this, order);
    if (parent && parent->m_Child == this) parent->m_Child = first;
    // Child lists are sorted from an explicit work list, so deep trees cannot exhaust
    // the stack. Out of memory leaves some child lists unsorted, never broken.
    try {
        std::vector<CTagNode*> pending; // nodes whose child lists are still unsorted
        for (CTagNode* p = first; p; p = p->m_Next)
            if (p->m_Child) pending.push_back(p);
        while (!pending.empty()) {
            CTagNode* node = pending.back();
            pending.pop_back();
            node->m_Child = SortList(node->m_Child, order);
            for (CTagNode* c = node->m_Child; c; c = c->m_Next)
                if (c->m_Child) pending.push_back(c);
        }
    } catch (const std::bad_alloc&) {
    }
    return first;
}
