#include "CTagHandleOpcUa.h"

#include "AnsiPath.h"
#include "AsciiCase.h"
#include "CTagHandleCodesys.h"
#include "OpcUaKeywords.h"
#include "OpcUaNs0DataTypes.h"
#include "XmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
template <size_t... I> constexpr CTagHandleOpcUa::Symbol_ MakeSymbol(std::index_sequence<I...>) {
    return CTagHandleOpcUa::Symbol_{{opcuakw::kWords[I]...}};
}
} // namespace

const CTagHandleOpcUa::Symbol_ CTagHandleOpcUa::Symbol =
    MakeSymbol(std::make_index_sequence<opcuakw::kCount>());

CTagNode::NodeOp CTagHandleOpcUa::m_NodeOp = {0, nullptr, 20, 0, 0, 0};

namespace internal {

// NodeId texts (kept by the document) to record indexes, the first of each text: open
// addressing over one block, so that a load of many nodes makes no allocation per node.
class TextIndex {
public:
    static constexpr uint32_t None = ~0u;
    // A text with its length and hash, worked out once for several uses.
    struct Key {
        const char* text;
        uint32_t len, hash;
    };
    static Key KeyOf(const char* text) {
        // Eight bytes a step: a byte-wise hash is a chain of multiplies as long as the text.
        const size_t len = std::strlen(text);
        uint64_t h = 0x9e3779b97f4a7c15ull ^ len;
        const char* p = text;
        for (size_t left = len; left;) {
            uint64_t w = 0;
            const size_t n = left < 8 ? left : 8;
            std::memcpy(&w, p, n);
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
            p += n;
            left -= n;
        }
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 29;
        return Key{text, uint32_t(len), uint32_t(h)};
    }

    void Reserve(size_t n) {
        size_t want = 16;
        while (want < 2 * n)
            want *= 2;
        if (want > m_Slots.size()) Rehash(want);
    }
    // Asks the processor to fetch the slot where k is looked for, ahead of Add or Find.
    void Prefetch(const Key& k) const {
        if (!m_Slots.empty()) __builtin_prefetch(&m_Slots[k.hash & (m_Slots.size() - 1)]);
    }
    // Adds key (not null) unless it is there; false when it was.
    bool Add(const char* key, uint32_t value) { return Add(KeyOf(key), value); }
    bool Add(const Key& k, uint32_t value) {
        if (2 * (m_Count + 1) > m_Slots.size()) Rehash(m_Slots.empty() ? 16 : 2 * m_Slots.size());
        Slot& s = m_Slots[Probe(k)];
        if (s.key) return false;
        s = Slot{k.text, k.len, k.hash, value};
        ++m_Count;
        return true;
    }
    // The value of key, or None (also for null).
    uint32_t Find(const char* key) const { return key ? Find(KeyOf(key)) : None; }
    uint32_t Find(const Key& k) const {
        if (m_Slots.empty()) return None;
        const Slot& s = m_Slots[Probe(k)];
        return s.key ? s.value : None;
    }
    bool Contains(const char* key) const { return Find(key) != None; }

private:
    struct Slot {
        const char* key;
        uint32_t len, hash, value;
    };
    // The slot holding k, or the empty one where it would go.
    size_t Probe(const Key& k) const {
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = k.hash & mask;; i = (i + 1) & mask) {
            const Slot& s = m_Slots[i];
            if (!s.key ||
                (s.hash == k.hash && s.len == k.len && std::memcmp(s.key, k.text, k.len) == 0))
                return i;
        }
    }
    void Rehash(size_t size) {
        std::vector<Slot> old(size, Slot{nullptr, 0, 0, 0});
        old.swap(m_Slots);
        const size_t mask = size - 1;
        for (const Slot& s : old) {
            if (!s.key) continue;
            size_t i = s.hash & mask;
            while (m_Slots[i].key)
                i = (i + 1) & mask;
            m_Slots[i] = s;
        }
    }

    std::vector<Slot> m_Slots; // a power of two in size, at most half full
    size_t m_Count = 0;
};

// Tree nodes to record indexes: open addressing over one block, at most half full.
class NodeIndex {
public:
    // The value of key, added as value when missing; whether it was added. May throw
    // std::bad_alloc.
    std::pair<uint32_t*, bool> Emplace(const void* key, uint32_t value) {
        if (2 * (m_Count + 1) > m_Slots.size()) Grow();
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            Slot& s = m_Slots[i];
            if (s.key == key) return {&s.value, false};
            if (!s.key) {
                s = Slot{key, value};
                ++m_Count;
                return {&s.value, true};
            }
        }
    }

private:
    struct Slot {
        const void* key;
        uint32_t value;
    };
    static size_t Hash(const void* key) {
        const uint64_t x = reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull;
        return size_t(x >> 32);
    }
    void Grow() {
        std::vector<Slot> old(m_Slots.empty() ? 64 : 2 * m_Slots.size(), Slot{nullptr, 0});
        old.swap(m_Slots);
        const size_t mask = m_Slots.size() - 1;
        for (const Slot& s : old) {
            if (!s.key) continue;
            size_t i = Hash(s.key) & mask;
            while (m_Slots[i].key)
                i = (i + 1) & mask;
            m_Slots[i] = s;
        }
    }

    std::vector<Slot> m_Slots;
    size_t m_Count = 0;
};

// Lookups of one load: node records by NodeId, data-type records by name and NodeId,
// children by case-folded name, and the (tree node, record) pairs already expanded.
// Each answers exactly what a scan in list order would, in constant time.
class OpcUaLoad {
public:
    typedef CTagHandleOpcUa::AliasInfo_ AliasInfo;
    typedef CTagHandleOpcUa::UaNode_ UaNode;
    struct PairHash {
        size_t operator()(const std::pair<const CTagNode*, const UaNode*>& p) const {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };

    explicit OpcUaLoad(unsigned long long budget) : budget(budget) {}

    // The first child of parent named name (n characters, ASCII letters folded), or null.
    CTagNode* FindChild(CTagNode* parent, const wchar_t* name, int n) {
        auto last = m_LastChild.find(parent);
        if (last == m_LastChild.end()) {
            // First visit of this parent in the load: take in the children it already has.
            CTagNode* tail = nullptr;
            for (CTagNode* c = parent->GetChild(); c; c = c->GetNext()) {
                Remember(parent, c);
                tail = c;
            }
            last = m_LastChild.emplace(parent, tail).first;
        }
        if (m_Children.empty()) return nullptr;
        const ChildKey key{parent, std::wstring_view(name, size_t(n))};
        const ChildSlot& s = m_Children[ProbeChild(key, KeyHash()(key), nullptr)];
        return s.child;
    }
    // The last child of parent (after FindChild), or null.
    CTagNode* LastChild(CTagNode* parent) const {
        auto it = m_LastChild.find(parent);
        return it == m_LastChild.end() ? nullptr : it->second;
    }
    void Appended(CTagNode* parent, CTagNode* child) {
        Remember(parent, child);
        m_LastChild[parent] = child;
    }
    // Before a node's payload (and so its name text) is replaced.
    void Forget(CTagNode* parent, CTagNode* child) {
        if (!child->GetNameTextRef() || m_Children.empty()) return;
        const ChildKey key = KeyOf(parent, child);
        ChildSlot& s = m_Children[ProbeChild(key, KeyHash()(key), nullptr)];
        if (s.child == child) {
            s.child = nullptr; // a tombstone: parent stays set
            --m_ChildCount;
            ++m_ChildTombs;
        }
    }
    void Remember(CTagNode* parent, CTagNode* child) {
        if (!child->GetNameTextRef()) return;
        ReserveChildren(m_ChildCount + m_ChildTombs + 1);
        const ChildKey key = KeyOf(parent, child);
        const size_t h = KeyHash()(key);
        size_t tomb = ~size_t(0);
        ChildSlot& s = m_Children[ProbeChild(key, h, &tomb)];
        if (s.child) return; // the first of that name stays
        ChildSlot& to = tomb != ~size_t(0) ? m_Children[tomb] : s;
        if (&to != &s) --m_ChildTombs;
        to = ChildSlot{parent, child, h};
        ++m_ChildCount;
    }
    void Reserve(size_t nodes) { ReserveChildren(m_ChildCount + m_ChildTombs + nodes); }

    std::unordered_map<std::string_view, AliasInfo*> aliasByName;   // first of each name
    std::unordered_map<std::string_view, AliasInfo*> aliasByNodeId; // last of each NodeId
    std::unordered_set<std::pair<const CTagNode*, const UaNode*>, PairHash> expanded;
    unsigned long long budget; // placements left in this load
    bool budgetSpent = false;  // a placement failed for the node limit

    // Hierarchical references as read: forward ones by their parent, inverse ones by their
    // child, each in document order.
    struct Edge {
        TextIndex::Key other; // NodeId text at the other end
        uint32_t node;        // index of the record that states it
        unsigned char kind;   // RefKind
    };
    std::vector<Edge> forward, inverse;
    TextIndex nodeById; // record index, first of each NodeId
    std::unordered_map<std::string_view, const char*> aliasText; // the file's aliases: NodeIds
    std::unordered_map<std::string_view, const char*> refSuper;  // the file's reference types
    std::unordered_map<std::string_view, unsigned char> refKind; // reference type texts met
    const char* lastType = nullptr; // the last of them found in refKind, and its kind
    unsigned char lastKind = 0;
    // The last DataType text resolved and its record, until a record is added.
    const char* lastDataType = nullptr;
    AliasInfo* lastAlias = nullptr;
    TextIndex otherIds;  // the file's nodes that are not walked
    TextIndex methodIds; // of them, the methods
    // Children of record i: childList[childStart[i] .. childStart[i + 1]); the Objects
    // folder (i=85) is index m_NodeList.size(): its children are the top nodes.
    std::vector<uint32_t> childStart, childList;
    std::vector<std::pair<uint32_t, uint32_t>> overflow; // (parent, child) past the limit
    NodeIndex occupant;                                  // record each tree node holds
    LoadReport report;
    const internal::XmlDocument* doc = nullptr; // where the places of examples are found
    std::vector<unsigned long long> record;     // scratch for a tag record (8-byte aligned)

private:
    struct ChildKey {
        const CTagNode* parent;
        std::wstring_view name;
    };
    // Siblings are the same when the tree's name compare says so: one fold for both.
    static unsigned Fold(wchar_t c) { return AsciiCase::Fold(c); }
    struct KeyHash {
        size_t operator()(const ChildKey& k) const {
            size_t h = std::hash<const void*>()(k.parent) ^ 0xcbf29ce484222325ull;
            for (wchar_t c : k.name)
                h = (h ^ Fold(c)) * 0x100000001b3ull;
            return h;
        }
    };
    struct KeyEqual {
        bool operator()(const ChildKey& a, const ChildKey& b) const {
            if (a.parent != b.parent || a.name.size() != b.name.size()) return false;
            for (size_t i = 0; i < a.name.size(); ++i)
                if (Fold(a.name[i]) != Fold(b.name[i])) return false;
            return true;
        }
    };
    static ChildKey KeyOf(const CTagNode* parent, const CTagNode* child) {
        return ChildKey{parent,
                        std::wstring_view(child->GetNameTextRef(), size_t(child->GetLength()))};
    }

    // Children by (parent, folded name), the first of each: open addressing over one
    // block, at most half full; a slot with a parent and no child is a tombstone.
    struct ChildSlot {
        const CTagNode* parent;
        CTagNode* child;
        size_t hash;
    };
    // The slot holding key, or the empty one where it would go; *tomb (when asked) the
    // first tombstone passed.
    size_t ProbeChild(const ChildKey& key, size_t h, size_t* tomb) const {
        const size_t mask = m_Children.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const ChildSlot& s = m_Children[i];
            if (!s.parent) return i;
            if (!s.child) {
                if (tomb && *tomb == ~size_t(0)) *tomb = i;
                continue;
            }
            if (s.hash == h && KeyEqual()(key, KeyOf(s.parent, s.child))) return i;
        }
    }
    void ReserveChildren(size_t count) {
        if (2 * count <= m_Children.size()) return;
        size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        std::vector<ChildSlot> old(size, ChildSlot{nullptr, nullptr, 0});
        old.swap(m_Children);
        const size_t mask = size - 1;
        for (const ChildSlot& s : old) {
            if (!s.child) continue;
            size_t i = s.hash & mask;
            while (m_Children[i].parent)
                i = (i + 1) & mask;
            m_Children[i] = s;
        }
        m_ChildTombs = 0;
    }
    std::vector<ChildSlot> m_Children;
    size_t m_ChildCount = 0, m_ChildTombs = 0;
    std::unordered_map<const CTagNode*, CTagNode*> m_LastChild;
};

} // namespace internal

using internal::OpcUaLoad;
using internal::TextIndex;

namespace {

using namespace opcuakw;

// What a hierarchical reference stands for; anything else is not followed.
enum RefKind : unsigned char { kRefNone, kRefComponent, kRefProperty, kRefOrganizes };

// Why a node is not in the tree (UaNode_::Cause); the first one met stays.
enum Cause : unsigned char {
    kCauseNone,
    kCauseMatrix,    // a ValueRank other than 1 with ArrayDimensions
    kCauseNoName,    // no usable DisplayName
    kCauseBadName,   // a name a node cannot hold
    kCauseUnder,     // below a node left out for one of the reasons above
    kCauseDepth,     // below the walk's depth
    kCauseRefLimit,  // beyond its parent's children limit
    kCauseNodeLimit, // the load's node limit was reached
    kCauseMerged,    // its node took a same-named sibling's record
    kCauseMethod,    // a method's argument (its parent is a method)
};

// What the load report says for each cause, for a variable and for an object.
struct ReasonPair {
    LoadReport::Reason variable, object;
};
#define TAGSYMBOLS_REASON(id, text)                                                                \
    {                                                                                              \
        {id, LoadItemKind::Variable, text}, {                                                      \
            "object-" id, LoadItemKind::Object, text                                               \
        }                                                                                          \
    }
const ReasonPair kNotReachable = TAGSYMBOLS_REASON(
    "not-reachable",
    "Not reachable from the Objects folder (i=85) through hierarchical references.");
const ReasonPair kMatrix = TAGSYMBOLS_REASON(
    "matrix", "Has more than one dimension (a ValueRank other than 1 with ArrayDimensions).");
const ReasonPair kNoDisplayName = TAGSYMBOLS_REASON(
    "no-display-name", "Has no DisplayName that can name a node (missing, empty or only dots).");
const ReasonPair kBadName = TAGSYMBOLS_REASON(
    "name-too-long", "Its DisplayName is longer than a node name can be, or does not convert.");
const ReasonPair kUnder =
    TAGSYMBOLS_REASON("below-left-out", "Lies only below a node that was left out.");
const ReasonPair kDepth = TAGSYMBOLS_REASON(
    "depth-limit", "Lies deeper than the walk goes (31 levels below the Objects folder).");
const ReasonPair kRefLimit = TAGSYMBOLS_REASON(
    "reference-limit", "Its parent already has the most children a node takes (6,000).");
const ReasonPair kNodeLimit = TAGSYMBOLS_REASON(
    "node-limit", "The load reached the most nodes it may place (SetMaxLoadNodes).");
const ReasonPair kMerged = TAGSYMBOLS_REASON(
    "same-name", "Has the name of a sibling (letters compared without case): their node shows "
                 "the record written last.");
const ReasonPair kNoNodeId = TAGSYMBOLS_REASON("no-node-id", "Has no NodeId.");
#undef TAGSYMBOLS_REASON
const LoadReport::Reason kMethodArgument = {
    "method-argument", LoadItemKind::Variable,
    "Belongs to a method; methods are not walked, so their arguments are not tags."};
const LoadReport::Reason kMissingNode = {"missing-node", LoadItemKind::Reference,
                                         "Names a node that is not in the file."};
const LoadReport::Reason kReferenceIncomplete = {
    "reference-incomplete", LoadItemKind::Reference,
    "Has no ReferenceType, or is hierarchical and names no node."};
const LoadReport::Reason kAliasIncomplete = {"alias-incomplete", LoadItemKind::Type,
                                             "An alias without a name or without a NodeId."};
const LoadReport::Reason kAliasTaken = {
    "alias-name-taken", LoadItemKind::Type,
    "An alias whose name already stands for a known data type; that meaning stays."};
const LoadReport::Reason kAliasLaterList = {
    "alias-later-list", LoadItemKind::Type,
    "An alias in a further Aliases element; only the first one is read."};

// The reason of a cause (kCauseNone: not reachable), for a variable or an object.
const LoadReport::Reason* ReasonOf(unsigned char cause, bool variable) {
    const ReasonPair* pair = &kNotReachable;
    switch (cause) {
    case kCauseMatrix:
        pair = &kMatrix;
        break;
    case kCauseNoName:
        pair = &kNoDisplayName;
        break;
    case kCauseBadName:
        pair = &kBadName;
        break;
    case kCauseUnder:
        pair = &kUnder;
        break;
    case kCauseDepth:
        pair = &kDepth;
        break;
    case kCauseRefLimit:
        pair = &kRefLimit;
        break;
    case kCauseNodeLimit:
        pair = &kNodeLimit;
        break;
    case kCauseMerged:
        pair = &kMerged;
        break;
    case kCauseMethod:
        if (variable) return &kMethodArgument;
        break;
    default:
        break;
    }
    return variable ? &pair->variable : &pair->object;
}

// The cause a node below a left-out node takes: the walk's limits pass on as they are,
// the node's own faults as "below a node left out".
unsigned char InheritedCause(unsigned char parent) {
    return parent == kCauseDepth || parent == kCauseRefLimit || parent == kCauseNodeLimit
               ? parent
               : static_cast<unsigned char>(kCauseUnder);
}

// NodeId of the standard Objects folder.
const char kObjectsFolder[] = "i=85";

const char* Kw(int k) {
    return CTagHandleOpcUa::Symbol[k];
}

// Whether text (null: no) is keyword k. Names and keywords are short and mostly differ
// early: compared here rather than through a library call.
inline bool Is(const char* text, int k) {
    if (!text) return false;
    const char* kw = Kw(k);
    while (*text == *kw && *kw) {
        ++text;
        ++kw;
    }
    return *text == *kw;
}

using internal::XmlDocument;
typedef pugi::xml_node Element;

bool IsNamed(Element e, int k) {
    return e && Is(e.name(), k);
}

const char* Attr(Element e, int k) {
    return XmlDocument::Attribute(e, Kw(k));
}

// The first child element named by keyword k, and the next sibling of that name.
Element FirstNamed(Element parent, int k) {
    return XmlDocument::Child(parent, Kw(k));
}

Element NextNamed(Element e, int k) {
    do
        e = XmlDocument::NextElement(e);
    while (e && !IsNamed(e, k));
    return e;
}

const char* TextOf(Element e) {
    return XmlDocument::Text(e);
}

// Decimal value of an attribute as the C runtime reads it, clamped to long.
long ReadNumber(const char* text) {
    return text ? std::strtol(text, nullptr, 10) : 0;
}

char* CopyText(const char* text) {
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text, n + 1);
    return copy;
}

void FreeAlias(CTagHandleOpcUa::AliasInfo_* a) {
    if (!a) return;
    std::free(a->Name);
    std::free(a->NodeId);
    delete a;
}

// Widens len bytes of name (up to the terminator when below 1) from codePage into out
// (NameRoom + 1 characters); the length, or -1 when it does not convert or fit.
int Widen(const char* name, int len, int codePage, wchar_t* out) {
    const size_t maxBytes = 4 * CTagNode::NameRoom; // no code page needs more per character
    size_t bytes = len >= 1 ? strnlen(name, size_t(len)) : strnlen(name, maxBytes + 1);
    if (bytes > maxBytes) return -1;
    if (codePage == 65001 && bytes <= CTagNode::NameRoom) {
        // Plain ASCII, the common case, is its own UTF-8 decoding.
        size_t i = 0;
        while (i < bytes && static_cast<unsigned char>(name[i]) < 0x80) {
            out[i] = static_cast<wchar_t>(name[i]);
            ++i;
        }
        if (i == bytes) {
            out[i] = L'\0';
            return int(i);
        }
    }
    char part[maxBytes + 1];
    std::memcpy(part, name, bytes);
    part[bytes] = '\0';
    if (bytes == 0) {
        out[0] = L'\0';
        return 0;
    }
    if (!CTagLib::Multi2W(part, codePage, out, CTagNode::NameRoom)) return -1;
    return int(wcsnlen(out, CTagNode::NameRoom + 1));
}

// Bytes of a node's record that a new one can reuse in place: the fixed part and the
// address text stored right behind it.
size_t RecordRoom(const CTagHandle::TagInfo* info) {
    const char* behind = reinterpret_cast<const char*>(info + 1);
    size_t room = sizeof(CTagHandle::TagInfo);
    if (info->AddrText == behind) room += std::strlen(behind) + 1;
    return room;
}

void SetArrExp(CTagHandle::TagInfo* info, unsigned char value) {
    info->Comment = nullptr;
    *reinterpret_cast<unsigned char*>(&info->Comment) = value;
}

} // namespace

// ---- Construction, copying and clearing ------------------------------------------------

CTagHandleOpcUa::CTagHandleOpcUa()
    : m_Objects(nullptr), m_Load(nullptr), m_ObjectCount(0), m_VariableCount(0), m_LoadErrorRow(0),
      m_LoadErrorColumn(0) {
    m_LoadError[0] = '\0';
    m_NodeOp = {0, nullptr, 20, 0, 0, 0};
}

CTagHandleOpcUa::CTagHandleOpcUa(const CTagHandleOpcUa& other) : CTagHandleOpcUa() {
    CopyFrom(other);
}

CTagHandleOpcUa& CTagHandleOpcUa::operator=(const CTagHandleOpcUa& other) {
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

CTagHandleOpcUa::~CTagHandleOpcUa() {
    Clear();
}

void CTagHandleOpcUa::Clear() {
    EndLoad();
    m_Objects = nullptr;
    for (AliasInfo_* a : m_AliasList)
        FreeAlias(a);
    m_AliasList.clear();
    m_NodeList.clear();
    m_DataTypes.clear();
    for (const wchar_t** block : m_OldTypeNames)
        std::free(const_cast<wchar_t**>(block));
    m_OldTypeNames.clear();
    m_ObjectCount = 0;
    m_VariableCount = 0;
    CTagHandle::Clear();
}

void CTagHandleOpcUa::CopyFrom(const CTagHandleOpcUa& o) {
    try {
        m_DataTypes = o.m_DataTypes;
        for (const AliasInfo_* a : o.m_AliasList) {
            AliasInfo_* copy = new AliasInfo_{a->Code, nullptr, nullptr, nullptr};
            m_AliasList.push_back(copy);
            copy->Name = CopyText(a->Name);
            copy->NodeId = CopyText(a->NodeId);
        }
        std::vector<void*> list(m_AliasList.begin(), m_AliasList.end());
        m_TypeNames = CTagHandleType::PrepareCache(list, 65001, HedlperToPrepareCache);
        if (!m_TypeNames) throw std::bad_alloc();
        // Type texts of the records: this copy's own block, or copies in the arena for
        // texts that live elsewhere (earlier blocks, constant texts).
        std::unordered_map<const wchar_t*, const wchar_t*> typeText;
        for (size_t i = 0; i < m_AliasList.size(); ++i) {
            m_AliasList[i]->WideName = m_TypeNames[i];
            typeText[o.m_AliasList[i]->WideName] = m_TypeNames[i];
        }
        auto mapType = [&](const wchar_t* text) -> const wchar_t* {
            if (!text) return nullptr;
            auto it = typeText.find(text);
            if (it != typeText.end()) return it->second;
            const wchar_t* copy = CTagLib::FlatMemDupString(m_Mem, text);
            if (!copy) throw std::bad_alloc();
            typeText.emplace(text, copy);
            return copy;
        };

        // The tree, without recursion: pairs of (source node, copy) whose children remain.
        auto copyNode = [&](CTagNode* s, CTagNode* parent, CTagNode* prev) -> CTagNode* {
            CTagNode::NodeOp op = {-1, nullptr, 0, 0, 0, 0};
            const CTagNode::NodeData* d = s->GetNodeData();
            if (!d) throw std::bad_alloc();
            std::vector<unsigned long long> rec;
            const TagInfo* info = GetTagInfo(s);
            if (info) {
                size_t addr = info->AddrText ? std::strlen(info->AddrText) + 1 : 0;
                size_t size = sizeof(TagInfo) + addr;
                rec.assign((size + 7) / 8, 0);
                TagInfo* r = reinterpret_cast<TagInfo*>(rec.data());
                *r = *info;
                r->TypeText = mapType(info->TypeText);
                if (addr) std::memcpy(r + 1, info->AddrText, addr);
                op.Handle = r;
                op.HandleSize = int(size);
            }
            op.HasDimension = d->Dimension ? 1 : 0;
            CTagNode* n = nullptr;
            if (!parent && !prev) {
                n = m_Root->SetNode(d->Text, d->Length, op.HasDimension, op.Handle, op.HandleSize)
                        ? m_Root
                        : nullptr;
            } else {
                n = prev ? prev->AddNext(d->Text, d->Length, &op)
                         : parent->AddChild(d->Text, d->Length, &op);
            }
            if (!n) throw std::bad_alloc();
            if (info) {
                TagInfo* r = GetTagInfo(n);
                r->AddrText = info->AddrText ? reinterpret_cast<char*>(r + 1) : nullptr;
            }
            if (d->Dimension) {
                const CTagNode::NodeDimension& dim = *d->Dimension;
                n->SetDimension(dim.Count, dim.Index, dim.Upper, dim.Lower);
            }
            n->SetMask(s->GetMask(), 0);
            n->UpdateLevel();
            if (s == o.m_Objects) m_Objects = n;
            return n;
        };
        if (o.m_Root && o.m_Root->GetNodeData() && m_Root) {
            std::vector<std::pair<CTagNode*, CTagNode*>> work;
            CTagNode* prev = nullptr;
            for (CTagNode* s = o.m_Root; s; s = s->GetNext()) {
                prev = copyNode(s, nullptr, prev);
                work.emplace_back(s, prev);
            }
            while (!work.empty()) {
                auto [s, n] = work.back();
                work.pop_back();
                CTagNode* last = nullptr;
                for (CTagNode* c = s->GetChild(); c; c = c->GetNext()) {
                    last = copyNode(c, n, last);
                    work.emplace_back(c, last);
                }
            }
        }
        m_LeafMask = o.m_LeafMask;
        m_BranchMask = o.m_BranchMask;
        m_CodePage = o.m_CodePage;
        m_Text = o.m_Text;
        m_NodeCount = o.m_NodeCount;
        m_LeadingDot = o.m_LeadingDot;
        m_DirectAddress = o.m_DirectAddress;
        m_AddSize[0] = o.m_AddSize[0];
        m_AddSize[1] = o.m_AddSize[1];
        m_ObjectCount = o.m_ObjectCount;
        m_VariableCount = o.m_VariableCount;
        InvalidateIndex();
    } catch (const std::bad_alloc&) {
        Clear(); // a copy that cannot be made whole is left empty
    }
}

const CTagHandleOpcUa::AliasInfo_* CTagHandleOpcUa::GetAlias(size_t i) const {
    return i < m_AliasList.size() ? m_AliasList[i] : nullptr;
}

int CTagHandleOpcUa::SetLoadError(const char* reason, int row, int column) {
    std::snprintf(m_LoadError, sizeof m_LoadError, "%s", reason);
    m_LoadErrorRow = row;
    m_LoadErrorColumn = column;
    return 0;
}

void CTagHandleOpcUa::SetMaxLoadNodes(unsigned count) {
    CTagHandleCodesys::SetMaxLoadNodes(count);
}

unsigned CTagHandleOpcUa::GetMaxLoadNodes() {
    return CTagHandleCodesys::GetMaxLoadNodes();
}

// ---- Data types --------------------------------------------------------------------------

int CTagHandleOpcUa::NodeId2BaseType(const char* nodeId) {
    static const unsigned char code[13] = {32, 1, 6, 2, 8, 9, 10, 11, 12, 13, 14, 15, 23};
    if (!nodeId || nodeId[0] != 'i' || nodeId[1] != '=') return TAG_UNKNOWN;
    const char* p = nodeId + 2;
    // Exactly the number: no sign, blanks, leading zeros or anything after it.
    if (p[0] < '1' || p[0] > '9') return TAG_UNKNOWN;
    int n = p[0] - '0';
    if (p[1] >= '0' && p[1] <= '9') {
        n = n * 10 + (p[1] - '0');
        ++p;
    }
    return p[1] == '\0' && n <= 12 ? code[n] : int(TAG_UNKNOWN);
}

const char* CTagHandleOpcUa::HedlperToPrepareCache(void* aliasInfo) {
    return aliasInfo ? static_cast<AliasInfo_*>(aliasInfo)->Name : nullptr;
}

CTagHandleOpcUa::AliasInfo_* CTagHandleOpcUa::FindUaAlias(const char* name) {
    if (!name) return nullptr;
    if (m_Load) {
        auto it = m_Load->aliasByName.find(name);
        return it == m_Load->aliasByName.end() ? nullptr : it->second;
    }
    for (AliasInfo_* a : m_AliasList)
        if (std::strcmp(a->Name, name) == 0) return a;
    return nullptr;
}

CTagHandleOpcUa::UaNode_* CTagHandleOpcUa::FindUaNode(const char* nodeId) {
    if (!nodeId) return nullptr;
    if (m_Load) {
        const uint32_t i = m_Load->nodeById.Find(nodeId);
        return i == TextIndex::None ? nullptr : &m_NodeList[i];
    }
    for (UaNode_& n : m_NodeList)
        if (std::strcmp(n.NodeId, nodeId) == 0) return &n;
    return nullptr;
}

int CTagHandleOpcUa::ToBaseType(const char* text) {
    if (!text) return TAG_UNKNOWN;
    if (text[0] == 'i' && text[1] == '=') return NodeId2BaseType(text);
    const AliasInfo_* a = FindUaAlias(text);
    return a ? int(a->Code) : int(TAG_UNKNOWN);
}

void CTagHandleOpcUa::AppendAlias(unsigned char code, const char* name, const char* nodeId) {
    AliasInfo_* a = new AliasInfo_{code, nullptr, nullptr, nullptr};
    try {
        a->Name = CopyText(name);
        a->NodeId = CopyText(nodeId);
        m_AliasList.push_back(a);
    } catch (...) {
        FreeAlias(a);
        throw;
    }
    if (m_Load) {
        m_Load->aliasByName.emplace(a->Name, a);
        m_Load->aliasByNodeId[a->NodeId] = a;
        m_Load->lastDataType = nullptr;
    }
}

int CTagHandleOpcUa::ChainCode(const char* nodeId) const {
    if (!nodeId) return TAG_UNKNOWN;
    std::string id = nodeId;
    // Bounded, so that a cycle of supertypes ends.
    for (size_t step = 0; step <= m_DataTypes.size(); ++step) {
        if (const internal::OpcUaNs0DataTypes::Row* row =
                internal::OpcUaNs0DataTypes::ByNodeId(id.c_str())) {
            if (row->reaches == 29) return TAG_DINT; // an enumeration is an Int32 on the wire
            char builtIn[16];
            std::snprintf(builtIn, sizeof builtIn, "i=%u", row->reaches);
            return NodeId2BaseType(builtIn);
        }
        auto it = m_DataTypes.find(id);
        if (it == m_DataTypes.end() || it->second.SuperType.empty()) break;
        id = it->second.SuperType;
    }
    return TAG_UNKNOWN;
}

// Whether a DataType text is written as a NodeId rather than a name.
static bool IsNodeIdText(const char* t) {
    return std::strncmp(t, "i=", 2) == 0 || std::strncmp(t, "ns=", 3) == 0 ||
           std::strncmp(t, "nsu=", 4) == 0 || std::strncmp(t, "s=", 2) == 0 ||
           std::strncmp(t, "g=", 2) == 0 || std::strncmp(t, "b=", 2) == 0;
}

CTagHandleOpcUa::AliasInfo_* CTagHandleOpcUa::ResolveDataType(const char* dataType) {
    // The schema's default for a missing DataType is BaseDataType.
    const char* text = dataType ? dataType : "i=24";
    // Variables of one type mostly follow each other.
    if (m_Load && m_Load->lastDataType && std::strcmp(text, m_Load->lastDataType) == 0)
        return m_Load->lastAlias;
    auto remember = [&](AliasInfo_* a) {
        if (m_Load) {
            m_Load->lastDataType = text;
            m_Load->lastAlias = a;
        }
        return a;
    };
    if (AliasInfo_* a = FindUaAlias(text)) return remember(a);
    if (m_Load) {
        auto it = m_Load->aliasByNodeId.find(text);
        if (it != m_Load->aliasByNodeId.end()) return remember(it->second);
    } else {
        for (auto it = m_AliasList.rbegin(); it != m_AliasList.rend(); ++it)
            if (std::strcmp((*it)->NodeId, text) == 0) return *it;
    }
    // Nothing declares it: a record named after what is known of it, so that the next
    // variable of that text finds it. A name of namespace 0 stands for its NodeId.
    std::string nodeId = text;
    std::string name = text;
    if (IsNodeIdText(text)) {
        auto it = m_DataTypes.find(nodeId);
        if (it != m_DataTypes.end() && !it->second.Name.empty())
            name = it->second.Name;
        else if (const internal::OpcUaNs0DataTypes::Row* row =
                     internal::OpcUaNs0DataTypes::ByNodeId(text))
            name = row->name;
    } else if (const internal::OpcUaNs0DataTypes::Row* row =
                   internal::OpcUaNs0DataTypes::ByName(text)) {
        nodeId = "i=" + std::to_string(row->id);
    }
    AppendAlias(static_cast<unsigned char>(ChainCode(nodeId.c_str())), name.c_str(),
                nodeId.c_str());
    return m_AliasList.back();
}

// ---- Loading -----------------------------------------------------------------------------

int CTagHandleOpcUa::LoadXml(const wchar_t* path) {
    long size = 0;
    char* data = CTagLib::GetFileData(path, &size);
    if (!data) return SetLoadError("cannot read the file (missing, empty or not a regular file)");
    int result = LoadBuffer(size, data);
    std::free(data);
    return result;
}

int CTagHandleOpcUa::LoadXml(const char* path) {
    if (!path) return SetLoadError("no file name");
    std::vector<wchar_t> wide;
    switch (internal::AnsiPath::ToWide(path, wide)) {
    case internal::AnsiPath::NoMemory:
        return SetLoadError("out of memory");
    case internal::AnsiPath::Unusable:
        return SetLoadError("unusable file name");
    default:
        return LoadXml(wide.data());
    }
}

int CTagHandleOpcUa::LoadBuffer(long len, char* buf) {
    if (!buf || len < 1) return SetLoadError("empty input");
    try {
        XmlDocument doc;
        if (!doc.Parse(buf, len))
            return SetLoadError(doc.Error(), doc.ErrorRow(), doc.ErrorColumn());
        return Load(doc);
    } catch (const std::bad_alloc&) {
        return SetLoadError("out of memory");
    }
}

int CTagHandleOpcUa::LoadXml(const TiXmlDocument* doc) {
    if (!doc) return SetLoadError("no document");
    try {
        XmlDocument copy;
        if (!copy.Adopt(*doc)) return SetLoadError(copy.Error());
        return Load(copy);
    } catch (const std::bad_alloc&) {
        return SetLoadError("out of memory");
    }
}

void CTagHandleOpcUa::Report(const LoadReport::Reason* reason, const char* name,
                             pugi::xml_node_struct* element) {
    // The place is looked up for the examples the report keeps only.
    int line = 0, column = 0;
    bool examples = true;
    for (const LoadReport::Entry& e : m_Load->report.Entries())
        if (e.reason == reason) examples = e.examples.size() < LoadReport::MaxExamples;
    if (examples && m_Load->doc) m_Load->doc->Position(Element(element), &line, &column);
    m_Load->report.Add(reason, name, line, column);
}

// The first inverse HasSubtype reference of a type node (its supertype), or null.
static const char* SuperTypeOf(Element e, const OpcUaLoad& load) {
    for (Element c = FirstNamed(e, kReferences); c; c = NextNamed(c, kReferences)) {
        for (Element r = FirstNamed(c, kReference); r; r = NextNamed(r, kReference)) {
            const char* type = Attr(r, kReferenceType);
            if (!type || !Is(Attr(r, kIsForward), kFalse)) continue;
            auto alias = load.aliasText.find(type);
            if (alias != load.aliasText.end()) type = alias->second;
            if ((Is(type, kHasSubtype) || std::strcmp(type, "i=45") == 0) && TextOf(r))
                return TextOf(r);
        }
    }
    return nullptr;
}

static const char* DisplayNameOf(Element e) {
    return TextOf(FirstNamed(e, kDisplayName));
}

// What a ReferenceType text stands for: HasComponent (also HasOrderedComponent and the
// subtypes of HasComponent that the file declares), HasProperty or Organizes, written as
// a name, an alias of the file or a NodeId.
static unsigned char KindOf(const char* type, OpcUaLoad& load) {
    if (!type) return kRefNone;
    if (Is(type, kHasComponent)) return kRefComponent;
    if (Is(type, kHasProperty)) return kRefProperty;
    if (Is(type, kOrganizes)) return kRefOrganizes;
    if (load.lastType && std::strcmp(type, load.lastType) == 0) return load.lastKind;
    auto known = load.refKind.find(type);
    if (known != load.refKind.end()) {
        load.lastType = type;
        load.lastKind = known->second;
        return known->second;
    }
    const char* id = type;
    auto alias = load.aliasText.find(type);
    if (alias != load.aliasText.end()) id = alias->second;
    unsigned char kind = kRefNone;
    if (std::strcmp(id, "HasOrderedComponent") == 0 || std::strcmp(id, "i=49") == 0 ||
        std::strcmp(id, "i=47") == 0 || Is(id, kHasComponent))
        kind = kRefComponent;
    else if (std::strcmp(id, "i=46") == 0 || Is(id, kHasProperty))
        kind = kRefProperty;
    else if (std::strcmp(id, "i=35") == 0 || Is(id, kOrganizes))
        kind = kRefOrganizes;
    // A reference type of the file whose supertypes lead to HasComponent.
    for (size_t step = 0; kind == kRefNone && step <= load.refSuper.size(); ++step) {
        auto super = load.refSuper.find(id);
        if (super == load.refSuper.end()) break;
        id = super->second;
        if (std::strcmp(id, "i=47") == 0 || std::strcmp(id, "i=49") == 0) kind = kRefComponent;
    }
    load.refKind.emplace(type, kind);
    return kind;
}

// The values of the attributes named by keys (keyword positions), each the first of its
// name (null when absent), read in one pass over the element's attributes.
template <size_t N> void ReadAttributes(Element e, const int (&keys)[N], const char* (&values)[N]) {
    for (const char*& v : values)
        v = nullptr;
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        for (size_t i = 0; i < N; ++i) {
            if (!values[i] && Is(name, keys[i])) {
                values[i] = a.value();
                break;
            }
        }
    }
}

void CTagHandleOpcUa::ReadUaNode(pugi::xml_node_struct* element) {
    const Element e(element);
    UaNode_ n = {};
    n.Variable = IsNamed(e, kUAVariable);
    static const int kNodeKeys[] = {kNodeId, kDataType, kArrayDimensions, kValueRank, kArrExp};
    const char* attr[5];
    ReadAttributes(e, kNodeKeys, attr);
    n.NodeId = attr[0];
    n.Element = element;
    if (!n.NodeId) {
        const ReasonPair& r = kNoNodeId;
        Report(n.Variable ? &r.variable : &r.object, DisplayNameOf(e), element);
        return;
    }
    // Its slot in the NodeId lookup is fetched while the rest of the node is read.
    const TextIndex::Key id = TextIndex::KeyOf(n.NodeId);
    m_Load->nodeById.Prefetch(id);
    if (n.Variable) {
        if (const char* dims = attr[2]) {
            const char* rank = attr[3];
            if (rank && rank[0] != '1') n.Cause = kCauseMatrix;
            // "0" (length unknown) and counts a 16-bit bound cannot hold leave the variable
            // without a dimension; it stays addressable as a whole.
            long count = ReadNumber(dims);
            n.DimCount = 1;
            n.Dimension = count >= 1 && count <= 0xFFFF ? u16(count) : 0;
        }
        if (const char* exp = attr[4]) n.ArrExp = static_cast<unsigned char>(ReadNumber(exp));
        n.DataType = ResolveDataType(attr[1]);
    }
    const uint32_t index = uint32_t(m_NodeList.size());
    for (Element c = XmlDocument::FirstElement(e); c; c = XmlDocument::NextElement(c)) {
        if (IsNamed(c, kDisplayName)) {
            n.DisplayName = TextOf(c);
            continue;
        }
        if (!IsNamed(c, kReferences)) continue;
        for (Element r = FirstNamed(c, kReference); r; r = NextNamed(r, kReference)) {
            static const int kReferenceKeys[] = {kReferenceType, kIsForward};
            const char* ref[2];
            ReadAttributes(r, kReferenceKeys, ref);
            const unsigned char kind = KindOf(ref[0], *m_Load);
            const char* target = kind == kRefNone && ref[0] ? nullptr : TextOf(r);
            if (kind == kRefNone || !target) {
                if (!ref[0] || (kind != kRefNone && !target))
                    Report(&kReferenceIncomplete, target ? target : n.NodeId, r.internal_object());
                continue;
            }
            // IsForward="true" says what a missing attribute says: a forward reference
            // (a child); any other value marks the reference to the parent.
            if (ref[1] && !Is(ref[1], kTrue)) {
                n.ParentId = target;
                m_Load->inverse.push_back({TextIndex::KeyOf(target), index, kind});
            } else {
                m_Load->forward.push_back({TextIndex::KeyOf(target), index, kind});
            }
        }
    }
    m_NodeList.push_back(n);
    m_Load->nodeById.Add(id, index);
}

void CTagHandleOpcUa::LinkUaNodes() {
    OpcUaLoad& load = *m_Load;
    const uint32_t objects = uint32_t(m_NodeList.size()); // the Objects folder
    // The parent end of a reference: the Objects folder, a record, or none. Children that
    // state their parent mostly follow each other: the last answer is tried first.
    const TextIndex::Key* lastId = nullptr;
    uint32_t lastIndex = 0;
    auto indexOf = [&](const TextIndex::Key& id, uint32_t* out) {
        if (lastId && id.hash == lastId->hash && id.len == lastId->len &&
            std::memcmp(id.text, lastId->text, id.len) == 0) {
            *out = lastIndex;
            return true;
        }
        if (std::strcmp(id.text, kObjectsFolder) == 0) {
            *out = objects;
        } else {
            const uint32_t i = load.nodeById.Find(id);
            if (i == TextIndex::None) return false;
            *out = std::strcmp(m_NodeList[i].NodeId, kObjectsFolder) == 0 ? objects : i;
        }
        lastId = &id;
        lastIndex = *out;
        return true;
    };
    // (parent, child) pairs: the parents' own references first, then those the children
    // state, in document order; a reference stated twice (on both ends) counts once. Most
    // nodes have one parent: pairs are looked up in a set only for those with more.
    const uint32_t none = ~0u;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    pairs.reserve(load.forward.size() + load.inverse.size());
    std::vector<uint32_t> onlyParent(objects, none);
    std::unordered_set<unsigned long long> seen;
    auto key = [](uint32_t parent, uint32_t child) {
        return (static_cast<unsigned long long>(parent) << 32) | child;
    };
    auto link = [&](uint32_t parent, uint32_t child, unsigned char kind) {
        // Organizes places nodes under objects only.
        if (kind == kRefOrganizes && parent != objects && m_NodeList[parent].Variable) return;
        uint32_t& only = onlyParent[child];
        if (only == parent) return;
        if (only != none) {
            seen.insert(key(only, child));
            if (!seen.insert(key(parent, child)).second) return;
        } else {
            only = parent;
        }
        pairs.emplace_back(parent, child);
    };
    // A reference to a node the file does not hold (the Objects folder and the nodes that
    // are not walked aside) is reported; a variable whose parent is a method is an argument.
    auto missing = [&](const OpcUaLoad::Edge& e) {
        if (std::strcmp(e.other.text, kObjectsFolder) == 0 || load.otherIds.Contains(e.other.text))
            return;
        const UaNode_& n = m_NodeList[e.node];
        Report(&kMissingNode, e.other.text, n.Element);
    };
    // Slots are fetched a few edges ahead of their lookups.
    const size_t ahead = 8;
    for (size_t k = 0; k < load.forward.size(); ++k) {
        const OpcUaLoad::Edge& e = load.forward[k];
        if (k + ahead < load.forward.size()) load.nodeById.Prefetch(load.forward[k + ahead].other);
        const uint32_t child = load.nodeById.Find(e.other);
        if (child == TextIndex::None) {
            missing(e);
            continue;
        }
        uint32_t parent = e.node;
        if (std::strcmp(m_NodeList[parent].NodeId, kObjectsFolder) == 0) parent = objects;
        link(parent, child, e.kind);
    }
    for (const OpcUaLoad::Edge& e : load.inverse) {
        uint32_t parent;
        if (indexOf(e.other, &parent)) {
            link(parent, e.node, e.kind);
            continue;
        }
        missing(e);
        UaNode_& child = m_NodeList[e.node];
        if (child.Variable && !child.Cause && load.methodIds.Contains(e.other.text))
            child.Cause = kCauseMethod;
    }
    // Children lists in that order, at most MaxReferences per node (the top nodes unbounded).
    load.childStart.assign(size_t(objects) + 2, 0);
    for (const auto& p : pairs)
        ++load.childStart[p.first + 1];
    for (uint32_t i = 0; i < objects; ++i)
        if (load.childStart[i + 1] > MaxReferences) load.childStart[i + 1] = MaxReferences;
    for (size_t i = 1; i < load.childStart.size(); ++i)
        load.childStart[i] += load.childStart[i - 1];
    load.childList.resize(load.childStart.back());
    std::vector<uint32_t> fill(load.childStart.begin(), load.childStart.end() - 1);
    for (const auto& p : pairs) {
        if (fill[p.first] < load.childStart[p.first + 1])
            load.childList[fill[p.first]++] = p.second;
        else
            load.overflow.push_back(p);
    }
}

int CTagHandleOpcUa::Load(const XmlDocument& doc) {
    Element root = XmlDocument::Child(doc.Root(), Kw(kUANodeSet));
    if (!root) return SetLoadError("not a NodeSet (no UANodeSet element)");
    const size_t aliasMark = m_AliasList.size();
    std::vector<unsigned char> oldCodes;
    std::unordered_map<std::string, DataType_> oldTypes;
    bool typesSaved = false;
    const wchar_t** names = nullptr;
    bool foldersFailed = false;
    try {
        EndLoad();
        m_Load = new OpcUaLoad(GetMaxLoadNodes());
        OpcUaLoad& load = *m_Load;
        load.doc = &doc;
        for (AliasInfo_* a : m_AliasList) {
            load.aliasByName.emplace(a->Name, a);
            load.aliasByNodeId[a->NodeId] = a;
            oldCodes.push_back(a->Code);
        }
        oldTypes = m_DataTypes;
        typesSaved = true;

        // The file's aliases first: reference types and supertypes may be written with them.
        Element aliases = FirstNamed(root, kAliases);
        for (Element a = FirstNamed(aliases, kAlias); a; a = NextNamed(a, kAlias)) {
            const char* name = Attr(a, kAlias);
            if (name && TextOf(a)) load.aliasText.emplace(name, TextOf(a));
        }

        // Data types and reference types; objects and variables are kept for later, the
        // NodeIds of other nodes are remembered (references to them are not missing nodes).
        std::vector<pugi::xml_node_struct*> nodes;
        std::vector<Element> dataTypes;
        for (Element e = XmlDocument::FirstElement(root); e; e = XmlDocument::NextElement(e)) {
            if (IsNamed(e, kUAObject) || IsNamed(e, kUAVariable)) {
                nodes.push_back(e.internal_object());
                continue;
            }
            const char* nodeId = Attr(e, kNodeId);
            if (!nodeId) continue;
            load.otherIds.Add(nodeId, 0);
            if (IsNamed(e, kUADataType)) {
                dataTypes.push_back(e);
                const char* super = SuperTypeOf(e, load);
                const char* name = DisplayNameOf(e);
                m_DataTypes[nodeId] = DataType_{super ? super : "", name ? name : ""};
            } else if (std::strcmp(e.name(), "UAReferenceType") == 0) {
                if (const char* super = SuperTypeOf(e, load)) load.refSuper.emplace(nodeId, super);
            } else if (std::strcmp(e.name(), "UAMethod") == 0) {
                load.methodIds.Add(nodeId, 0);
            }
        }
        // Earlier records follow the supertypes this file adds.
        for (AliasInfo_* a : m_AliasList)
            a->Code = static_cast<unsigned char>(ChainCode(a->NodeId));
        // A record per named data type, typed through its supertype chain.
        for (Element e : dataTypes) {
            const char* name = DisplayNameOf(e);
            if (name)
                AppendAlias(static_cast<unsigned char>(ChainCode(Attr(e, kNodeId))), name,
                            Attr(e, kNodeId));
        }
        // Aliases: names for NodeIds, typed through their chains. One whose NodeId is not a
        // built-in type is skipped when its name already stands for a known type.
        for (Element a = FirstNamed(aliases, kAlias); a; a = NextNamed(a, kAlias)) {
            const char* name = Attr(a, kAlias);
            const char* nodeId = TextOf(a);
            if (!name || !nodeId) {
                Report(&kAliasIncomplete, name ? name : nodeId, a.internal_object());
                continue;
            }
            if (NodeId2BaseType(nodeId) == TAG_UNKNOWN && ToBaseType(name) != TAG_UNKNOWN) {
                Report(&kAliasTaken, name, a.internal_object());
                continue;
            }
            AppendAlias(static_cast<unsigned char>(ChainCode(nodeId)), name, nodeId);
        }
        for (Element later = NextNamed(aliases, kAliases); later;
             later = NextNamed(later, kAliases))
            for (Element a = FirstNamed(later, kAlias); a; a = NextNamed(a, kAlias))
                Report(&kAliasLaterList, Attr(a, kAlias), a.internal_object());

        // Objects and variables, then their children from the references of both ends.
        m_NodeList.clear();
        m_NodeList.reserve(nodes.size());
        load.nodeById.Reserve(nodes.size());
        load.Reserve(nodes.size()); // a tree node for most of them
        for (pugi::xml_node_struct* e : nodes)
            ReadUaNode(e);
        LinkUaNodes();

        // Type display names over the whole list; the block replaced stays for the nodes
        // of earlier loads.
        std::vector<void*> list(m_AliasList.begin(), m_AliasList.end());
        names = CTagHandleType::PrepareCache(list, 65001, HedlperToPrepareCache);
        if (!names) throw std::bad_alloc();
        m_OldTypeNames.reserve(m_OldTypeNames.size() + 1);

        m_CodePage = 65001;
        m_NodeOp.CodePage = 65001;
        m_NodeOp.HasDimension = 0;
        if (!m_Objects && !MakeObjects(nullptr)) {
            foldersFailed = true;
            throw std::bad_alloc();
        }
        if (m_TypeNames) m_OldTypeNames.push_back(m_TypeNames);
        m_TypeNames = names;
        names = nullptr;
        for (size_t i = 0; i < m_AliasList.size(); ++i)
            m_AliasList[i]->WideName = m_TypeNames[i];

        // From here on nothing throws: a node that cannot be added is left out.
        const uint32_t objects = uint32_t(m_NodeList.size());
        for (uint32_t i = load.childStart[objects]; i < load.childStart[objects + 1]; ++i) {
            ExpandUaNode(&m_NodeList[load.childList[i]]);
            if (load.budgetSpent) break;
        }
        ReportLeftOut();
    } catch (const std::bad_alloc&) {
        std::free(const_cast<wchar_t**>(names));
        for (size_t i = aliasMark; i < m_AliasList.size(); ++i)
            FreeAlias(m_AliasList[i]);
        m_AliasList.resize(aliasMark);
        for (size_t i = 0; i < oldCodes.size() && i < m_AliasList.size(); ++i)
            m_AliasList[i]->Code = oldCodes[i];
        if (typesSaved) m_DataTypes.swap(oldTypes);
        m_NodeList.clear();
        EndLoad();
        return SetLoadError(foldersFailed ? "cannot make the Root and Objects nodes (tree cleared)"
                                          : "out of memory");
    }
    SetLoadReport(std::move(m_Load->report));
    m_NodeList.clear();
    EndLoad();
    SetLoadError("");
    return 1;
}

void CTagHandleOpcUa::ReportLeftOut() {
    OpcUaLoad& load = *m_Load;
    const uint32_t objects = uint32_t(m_NodeList.size());
    // What the Objects folder reaches, whatever was placed: a node left out passes its
    // cause on to those it alone leads to.
    std::vector<char> reached(size_t(objects) + 1, 0);
    std::vector<uint32_t> queue;
    auto reach = [&](uint32_t child, unsigned char cause) {
        if (reached[child]) return;
        reached[child] = 1;
        UaNode_& c = m_NodeList[child];
        if (!c.Placed && !c.Cause) c.Cause = cause;
        queue.push_back(child);
    };
    reached[objects] = 1;
    queue.push_back(objects);
    for (size_t head = 0;;) {
        while (head < queue.size()) {
            const uint32_t p = queue[head++];
            unsigned char cause = kCauseNodeLimit; // a placed parent whose walk ended early
            if (p != objects && !m_NodeList[p].Placed) cause = InheritedCause(m_NodeList[p].Cause);
            for (uint32_t i = load.childStart[p]; i < load.childStart[p + 1]; ++i)
                reach(load.childList[i], cause);
        }
        // Children past the limit of a parent the walk reached, and what they lead to.
        for (const auto& p : load.overflow)
            if (reached[p.first]) reach(p.second, kCauseRefLimit);
        if (head == queue.size()) break;
    }
    for (uint32_t i = 0; i < objects; ++i) {
        const UaNode_& n = m_NodeList[i];
        if (n.Placed || std::strcmp(n.NodeId, kObjectsFolder) == 0) continue;
        unsigned char cause = n.Cause;
        if (!reached[i] && cause != kCauseMethod && cause != kCauseMatrix) cause = kCauseNone;
        Report(ReasonOf(cause, n.Variable), n.NodeId, n.Element);
    }
}

// ---- Tree building -----------------------------------------------------------------------

int CTagHandleOpcUa::MakeObjects(const char* folder) {
    if (m_Objects) return 1;
    CTagNode::NodeOp op = m_NodeOp;
    op.Handle = nullptr;
    op.HandleSize = 0;
    op.HasDimension = 0;
    op.CodePage = 65001;
    unsigned made = 0;
    CTagNode* last = m_Root ? m_Root->AddNextM(Kw(kRoot), 0, &op) : nullptr;
    made += last ? unsigned(op.Created) : 0;
    last = last ? last->AddChildM(Kw(kObjects), 0, &op) : nullptr;
    made += last ? unsigned(op.Created) : 0;
    if (last && folder) {
        last = last->AddChildM(folder, 0, &op);
        made += last ? unsigned(op.Created) : 0;
    }
    if (!last) {
        EndLoad();
        if (m_Root) m_Root->Clear();
        m_NodeCount = 0;
        InvalidateIndex();
        return 0;
    }
    m_Objects = last;
    m_NodeCount += made;
    return 1;
}

void CTagHandleOpcUa::EndLoad() {
    delete m_Load;
    m_Load = nullptr;
    InvalidateIndex();
}

bool CTagHandleOpcUa::LoadBudgetSpent() const {
    return m_Load && m_Load->budget == 0;
}

void CTagHandleOpcUa::ReserveLoad(size_t nodes) {
    try {
        if (!m_Load) m_Load = new OpcUaLoad(GetMaxLoadNodes());
        m_Load->Reserve(nodes);
    } catch (const std::bad_alloc&) {
    }
}

CTagNode* CTagHandleOpcUa::AddUaNode(CTagNode* parent, const char* name, int len, const UaTag_* tag,
                                     int* created) {
    if (created) *created = 0;
    if (!parent || !name) return nullptr;
    try {
        if (!m_Load) m_Load = new OpcUaLoad(GetMaxLoadNodes());
        if (m_Load->budget == 0) return nullptr;
        --m_Load->budget;
        wchar_t wide[CTagNode::NameRoom + 1];
        const int n = Widen(name, len, m_NodeOp.CodePage, wide);
        if (n < 0) return nullptr;
        CTagNode* node = m_Load->FindChild(parent, wide, n);

        // The record: fixed part, then the address text.
        size_t addrLen = tag && tag->AddrText ? std::strlen(tag->AddrText) : 0;
        size_t size = tag ? sizeof(TagInfo) + (tag->AddrText ? addrLen + 1 : 0) : 0;
        TagInfo* rec = nullptr;
        if (tag) {
            if (size > CTagHandle::ArenaBlockSize) return nullptr; // cannot be stored
            m_Load->record.assign((size + 7) / 8, 0);
            rec = reinterpret_cast<TagInfo*>(m_Load->record.data());
            rec->BaseType = tag->BaseType;
            rec->TypeText = tag->TypeText;
            SetArrExp(rec, tag->ArrExp);
            if (tag->AddrText) std::memcpy(rec + 1, tag->AddrText, addrLen);
        }
        const int dims = tag ? tag->DimCount : 0;
        CTagNode::NodeOp op = m_NodeOp;
        op.Compare = -1; // same-named children are found through the load's lookups
        op.Handle = rec;
        op.HandleSize = int(size);
        op.HasDimension = dims > 0 ? 1 : 0;

        TagInfo* info = nullptr;
        if (!node) {
            CTagNode* last = m_Load->LastChild(parent);
            node = last ? last->AddNext(wide, n, &op) : parent->AddChild(wide, n, &op);
            if (!node) return nullptr;
            ++m_NodeCount;
            if (created) *created = 1;
            m_Load->Appended(parent, node);
            if (!tag) return node;
            info = GetTagInfo(node);
        } else {
            if (!tag) return node;
            // A same-named node takes the new record: in place when it fits, else in a new
            // payload of the needed size (also when a dimension block is missing).
            info = GetTagInfo(node);
            const bool needDim = dims > 0 && !node->GetNodeData()->Dimension;
            if (info && !needDim && RecordRoom(info) >= size) {
                std::memcpy(info, rec, size);
            } else {
                std::wstring keep(node->GetNameTextRef(), size_t(node->GetLength()));
                const CTagNode::NodeDimension* old = node->GetNodeData()->Dimension;
                op.HasDimension = (dims > 0 || old) ? 1 : 0;
                m_Load->Forget(parent, node);
                CTagNode* set =
                    node->SetNode(keep.c_str(), int(keep.size()), op.HasDimension, rec, int(size));
                m_Load->Remember(parent, node);
                if (!set) return node; // no memory: the node keeps its first record
                info = GetTagInfo(node);
            }
        }
        info->AddrText = tag->AddrText ? reinterpret_cast<char*>(info + 1) : nullptr;
        unsigned mask = GetTypeMask(tag->BaseType);
        if (dims > 0) {
            if (node->SetDimension(dims, tag->Lower, tag->Upper, tag->Lower))
                mask |= dims == 1 ? 0x1000u : 0x2000u;
        } else if (node->GetNodeData()->Dimension) {
            node->SetDimension(0, nullptr, nullptr, nullptr);
        }
        node->SetMask(mask, 0);
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Whether a display name can name a node: not null, and something left after the dots.
static bool Nameable(const char* name) {
    if (!name) return false;
    const char* last = std::strrchr(name, '.');
    return (last ? last + 1 : name)[0] != '\0';
}

int CTagHandleOpcUa::ExpandUaNode(const UaNode_* top) {
    OpcUaLoad& load = *m_Load;
    struct Frame {
        CTagNode* tree;       // node the records are added under
        const uint32_t* next; // next child to add
        const uint32_t* end;
    };
    auto childrenOf = [&](const UaNode_* n, const uint32_t** begin, const uint32_t** end) {
        const size_t i = size_t(n - m_NodeList.data());
        *begin = load.childList.data() + load.childStart[i];
        *end = load.childList.data() + load.childStart[i + 1];
        return *begin != *end;
    };
    // A placement that fails for the node limit ends the walk; one whose name a node
    // cannot hold leaves that node out with its subtree.
    auto add = [&](CTagNode* parent, const char* name, int len, const UaTag_* tag) {
        const bool spent = load.budget == 0;
        CTagNode* node = AddUaNode(parent, name, len, tag, nullptr);
        if (!node && spent) load.budgetSpent = true;
        return node;
    };
    const uint32_t topIndex = uint32_t(top - m_NodeList.data());
    Frame stack[MaxWalkFrames];
    int depth = 0;
    stack[0] = {m_Objects, &topIndex, &topIndex + 1};
    while (depth >= 0) {
        Frame& f = stack[depth];
        if (f.next == f.end) {
            --depth;
            continue;
        }
        UaNode_* n = &m_NodeList[*f.next++];
        const uint32_t *first, *last;
        const bool hasChildren = childrenOf(n, &first, &last);

        // An expanded array hands its dimension and name to its element record (once: a
        // second path to the array finds the element already holding them).
        if (n->ArrExp == 1 && n->DimCount) {
            for (const uint32_t* c = first; c != last; ++c) {
                UaNode_& element = m_NodeList[*c];
                if (element.ArrExp == 2) {
                    element.DimCount = n->DimCount;
                    element.Dimension = n->Dimension;
                    element.DisplayName = n->DisplayName;
                    n->DimCount = 0;
                    n->Dimension = 0;
                    break;
                }
            }
        }
        // A matrix, or a node without a usable name, is left out with everything below it.
        if (n->Cause == kCauseMatrix) continue;
        if (!Nameable(n->DisplayName)) {
            if (!n->Cause) n->Cause = kCauseNoName;
            continue;
        }

        // Dotted names: each part before a '.' is a plain node (empty parts are skipped).
        CTagNode* parent = f.tree;
        const char* part = n->DisplayName;
        for (const char* dot = std::strchr(part, '.'); parent && dot;
             dot = std::strchr(part, '.')) {
            if (dot > part) parent = add(parent, part, int(dot - part), nullptr);
            part = dot + 1;
        }

        UaTag_ tag = {};
        tag.BaseType = n->DataType ? n->DataType->Code : static_cast<unsigned char>(TAG_UNKNOWN);
        tag.TypeText = n->DataType ? n->DataType->WideName : nullptr;
        tag.AddrText = n->NodeId;
        tag.ArrExp = n->ArrExp;
        if (n->DimCount && n->Dimension > 0) {
            tag.DimCount = 1;
            tag.Upper[0] = u16(n->Dimension - 1);
        }
        CTagNode* node = parent ? add(parent, part, int(std::strlen(part)), &tag) : nullptr;
        if (!node) {
            if (load.budgetSpent) {
                if (!n->Cause) n->Cause = kCauseNodeLimit;
                return 0;
            }
            if (!n->Cause) n->Cause = kCauseBadName;
            continue;
        }
        // The node now holds this record: one it held before from this load is displaced;
        // a node that held it already counts once.
        const uint32_t index = uint32_t(n - m_NodeList.data());
        bool newHolder = true;
        try {
            auto held = load.occupant.Emplace(node, index);
            if (!held.second) {
                newHolder = *held.first != index;
                UaNode_& before = m_NodeList[*held.first];
                if (newHolder && before.Placed && !--before.Placed && !before.Cause)
                    before.Cause = kCauseMerged;
                *held.first = index;
            }
        } catch (const std::bad_alloc&) {
        }
        if (newHolder) ++n->Placed;
        ++(n->Variable ? m_VariableCount : m_ObjectCount);

        // Its children one level deeper, unless the walk is at its depth or this record
        // was already walked under this node (cycles and shared children).
        if (!hasChildren) continue;
        if (depth + 1 >= MaxWalkFrames) {
            for (const uint32_t* c = first; c != last; ++c)
                if (!m_NodeList[*c].Cause) m_NodeList[*c].Cause = kCauseDepth;
            continue;
        }
        bool walk = false;
        try {
            walk = load.expanded.insert({node, n}).second;
        } catch (const std::bad_alloc&) {
        }
        if (walk) stack[++depth] = {node, first, last};
    }
    return 0;
}
