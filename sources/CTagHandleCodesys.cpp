#include "CTagHandleCodesys.h"

#include "AnsiPath.h"
#include "AsciiCase.h"
#include "KeywordCheck.h"
#include "XmlDocument.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The keyword texts in their fixed order; the loader's positions are checked against them
// below, where they are named.
constexpr const char* kWords[] = {
    "Symbolconfiguration",
    "Header",
    "ProjectInfo",
    "devType",
    "devicename",
    "appname",
    "TypeList",
    "TypeUserDef",
    "TypeSimple",
    "TypeArray",
    "ArrayDim",
    "UserDefElement",
    "Node",
    "NodeList",
    "Comment",
    "name",
    "iecname",
    "type",
    "size",
    "vartype",
    "swapsize",
    "minrange",
    "maxrange",
    "typeclass",
    "basetype",
    "aliasediecname",
    "nodeflags",
    "bitoffset",
    "byteoffset",
    "access",
    "directaddress",
    "pouclass",
    "FUNCTION_BLOCK",
    "UNION",
    "STRUCTURE",
    "Bit",
    "Bool",
    "Byte",
    "Word",
    "DWord",
    "LWord",
    "SInt",
    "USInt",
    "Int",
    "UInt",
    "DInt",
    "UDInt",
    "LInt",
    "ULInt",
    "Real",
    "LReal",
    "Time",
    "LTime",
    "TimeOfDay",
    "Date",
    "DateAndTime",
    "String",
    "WString",
    "Pointer",
    "Reference",
    "Array",
    "Userdef",
    "Enum",
    "TOD",
    "DT",
    "LTOD",
    "LDT",
    "TIMER",
    "COUNTER",
    "REF_TO ",
    "NonAccessibleName",
};

template <size_t... I> constexpr CTagHandleCodesys::Symbol_ MakeSymbol(std::index_sequence<I...>) {
    return CTagHandleCodesys::Symbol_{{kWords[I]...}};
}

constexpr bool Spelled(int k, const char* text) {
    return KeywordIs(kWords, k, text);
}

} // namespace

const CTagHandleCodesys::Symbol_ CTagHandleCodesys::Symbol =
    MakeSymbol(std::make_index_sequence<sizeof kWords / sizeof *kWords>());

CTagNode::NodeOp CTagHandleCodesys::m_NodeOp = {0, nullptr, 0, 65001, 0, 0};

namespace internal {
namespace codesys {

// Positions in CTagHandleCodesys::Symbol.
enum Keyword {
    kSymbolconfiguration = 0,
    kHeader = 1,
    kProjectInfo = 2,
    kDevType = 3,
    kDeviceName = 4,
    kAppName = 5,
    kTypeList = 6,
    kTypeUserDef = 7,
    kTypeSimple = 8,
    kTypeArray = 9,
    kArrayDim = 10,
    kUserDefElement = 11,
    kNode = 12,
    kNodeList = 13,
    kComment = 14,
    kName = 15,
    kIecName = 16,
    kType = 17,
    kSize = 18,
    kMinRange = 21,
    kMaxRange = 22,
    kTypeClass = 23,
    kBaseType = 24,
    kNodeFlags = 26,
    kBitOffset = 27,
    kByteOffset = 28,
    kDirectAddress = 30,
    kBit = 35,
    kTime = 51,
    kLTime = 52,
    kTimeOfDay = 53,
    kDate = 54,
    kDateAndTime = 55,
    kString = 56,
    kPointer = 58,
    kArray = 60,
    kUserdef = 61,
    kEnum = 62,
    kTOD = 63,
    kDT = 64,
    kLTOD = 65,
    kLDT = 66,
    kTIMER = 67,
    kCOUNTER = 68,
    kRefTo = 69,
    kNonAccessibleName = 70,
};
static_assert(sizeof kWords / sizeof *kWords == 71 &&
                  Spelled(kSymbolconfiguration, "Symbolconfiguration") &&
                  Spelled(kHeader, "Header") && Spelled(kProjectInfo, "ProjectInfo") &&
                  Spelled(kDevType, "devType") && Spelled(kDeviceName, "devicename") &&
                  Spelled(kAppName, "appname") && Spelled(kTypeList, "TypeList") &&
                  Spelled(kTypeUserDef, "TypeUserDef") && Spelled(kTypeSimple, "TypeSimple") &&
                  Spelled(kTypeArray, "TypeArray") && Spelled(kArrayDim, "ArrayDim") &&
                  Spelled(kUserDefElement, "UserDefElement") && Spelled(kNode, "Node") &&
                  Spelled(kNodeList, "NodeList") && Spelled(kComment, "Comment") &&
                  Spelled(kName, "name") && Spelled(kIecName, "iecname") &&
                  Spelled(kType, "type") && Spelled(kSize, "size") &&
                  Spelled(kMinRange, "minrange") && Spelled(kMaxRange, "maxrange") &&
                  Spelled(kTypeClass, "typeclass") && Spelled(kBaseType, "basetype") &&
                  Spelled(kNodeFlags, "nodeflags") && Spelled(kBitOffset, "bitoffset") &&
                  Spelled(kByteOffset, "byteoffset") && Spelled(kDirectAddress, "directaddress") &&
                  Spelled(kBit, "Bit") && Spelled(kTime, "Time") && Spelled(kLTime, "LTime") &&
                  Spelled(kTimeOfDay, "TimeOfDay") && Spelled(kDate, "Date") &&
                  Spelled(kDateAndTime, "DateAndTime") && Spelled(kString, "String") &&
                  Spelled(kPointer, "Pointer") && Spelled(kArray, "Array") &&
                  Spelled(kUserdef, "Userdef") && Spelled(kEnum, "Enum") && Spelled(kTOD, "TOD") &&
                  Spelled(kDT, "DT") && Spelled(kLTOD, "LTOD") && Spelled(kLDT, "LDT") &&
                  Spelled(kTIMER, "TIMER") && Spelled(kCOUNTER, "COUNTER") &&
                  Spelled(kRefTo, "REF_TO ") && Spelled(kNonAccessibleName, "NonAccessibleName"),
              "the positions name the keywords they stand for");

const int kMaxNodeDepth = 30; // nested Node elements
const int kMaxLevel = 59;     // deepest tree level
const int kMaxMembers = 6000; // members taken per structure
const int kWalkLevels = CTagHandleType::MaxLevels;
const size_t kMaxCommentBytes = 65536; // longer comments are cut (the record must fit a block)
const size_t kMaxAddressBytes = 1024;  // a longer direct address is not an address
// Nodes one load may add by default (see SetMaxLoadNodes).
const unsigned kDefaultMaxLoadNodes = 1u << 22;
unsigned g_MaxLoadNodes = kDefaultMaxLoadNodes;

const char* Kw(int k) {
    return CTagHandleCodesys::Symbol[k];
}

using internal::XmlDocument;
typedef pugi::xml_node Element;

// ASCII-only case folding, whatever the host's locale.
int AsciiCaseCompare(const char* a, const char* b, size_t n = size_t(-1)) {
    return XmlDocument::AsciiCaseCompare(a, b, n);
}

bool IsNamed(Element e, int k) {
    return e && AsciiCaseCompare(e.name(), Kw(k)) == 0;
}

const char* Attr(Element e, int k) {
    return XmlDocument::Attribute(e, Kw(k));
}

Element First(Element e) {
    return XmlDocument::FirstElement(e);
}

Element Next(Element e) {
    return XmlDocument::NextElement(e);
}

// Decimal text as the C runtime's atoi reads it, clamped to int instead of overflowing.
long long ReadNumber(const char* text) {
    if (!text) return 0;
    errno = 0;
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return v;
}

// Text of the first child element when it is a Comment element, else null.
const char* FirstComment(Element e) {
    Element first = First(e);
    return IsNamed(first, kComment) ? XmlDocument::Text(first) : nullptr;
}

const CTagHandleType::VarType* Unalias(const CTagHandleType::VarType* t) {
    for (int i = 0; t && t->Class == CTagHandleType::ClassPlaceholder && i < 4; ++i)
        t = t->Alias;
    return t && t->Class == CTagHandleType::ClassPlaceholder ? nullptr : t;
}

// Upper bound of the reports the type walk makes for a variable of a type, saturating at
// a cap. Memoised by type and level, so a file of many variables costs little.
class ExpansionBound {
public:
    explicit ExpansionBound(unsigned long long cap) : m_Cap(cap) {}

    // The bound of a variable of type t (resolved); a declared type's is kept by its index,
    // as every variable asks.
    unsigned long long Of(const CTagHandleType::VarType* t) {
        if (t->Index >= m_Top.size()) {
            if (t->Index == 0xFFFF) return Count(t, 0);
            m_Top.resize(size_t(t->Index) + 1, kUnknown);
        }
        unsigned long long& n = m_Top[t->Index];
        if (n == kUnknown) n = Count(t, 0);
        return n;
    }

private:
    typedef CTagHandleType::VarType VarType;

    unsigned long long Add(unsigned long long a, unsigned long long b) const {
        return a + b > m_Cap ? m_Cap : a + b;
    }

    unsigned long long Members(const VarType* s, unsigned level) {
        unsigned long long n = 0;
        for (unsigned i = 0; i < s->Struct.Count && n < m_Cap; ++i)
            n = Add(n, Count(s->Struct.Members[i].Type, level + 1));
        return n;
    }

    unsigned long long Count(const VarType* t, unsigned level) {
        t = Unalias(t);
        if (!t || level >= unsigned(kWalkLevels)) return 0;
        auto key = std::make_pair(t, level);
        auto it = m_Memo.find(key);
        if (it != m_Memo.end()) return it->second;
        unsigned long long n = 0;
        if (t->Class < CTagHandleType::ClassArray || t->Class == CTagHandleType::ClassNone) {
            n = 1;
        } else if (t->Class == CTagHandleType::ClassArray) {
            const VarType* e = Unalias(t->Array.Element);
            if (e) n = e->Class == CTagHandleType::ClassStruct ? Add(1, Members(e, level)) : 1;
        } else if (t->Class == CTagHandleType::ClassStruct && t->Struct.Count) {
            n = Add(1, Members(t, level));
        }
        m_Memo[key] = n;
        return n;
    }

    static constexpr unsigned long long kUnknown = ~0ull;
    unsigned long long m_Cap;
    std::map<std::pair<const VarType*, unsigned>, unsigned long long> m_Memo;
    std::vector<unsigned long long> m_Top; // Of() by declared index
};

// ---- What a load leaves out ----------------------------------------------------------------

typedef LoadReport::Reason Reason;
// Variables (typed Node elements): each one the tree does not hold is counted once.
const Reason kEmptyType = {"empty-type", LoadItemKind::Variable,
                           "Its type has no members (an empty function block or structure), "
                           "so there is nothing to show."};
const Reason kUnmappedType = {"unmapped-type", LoadItemKind::Variable,
                              "Its type class has no base type here (WSTRING, or an enumeration "
                              "written as a simple type)."};
const Reason kMissingType = {"missing-type", LoadItemKind::Variable,
                             "Its type is not declared in the type list."};
const Reason kUnreadableType = {"unreadable-type", LoadItemKind::Variable,
                                "Its type is declared in a form that cannot be read (see the "
                                "types left out)."};
const Reason kNodeLimit = {"node-limit", LoadItemKind::Variable,
                           "The load reached its limit of nodes."};
const Reason kNameTooLong = {"name-too-long", LoadItemKind::Variable,
                             "Its name is longer than 256 characters (or not UTF-8)."};
const Reason kDuplicateName = {"duplicate-name", LoadItemKind::Variable,
                               "An earlier variable or folder in the same scope has the same "
                               "name (or, right before it, the same name but for the case of "
                               "letters, and took its place), so a reference cannot reach this "
                               "one: it is shadowed."};
const Reason kNoName = {"no-name", LoadItemKind::Variable, "The Node has no name."};
const Reason kTooDeep = {"too-deep", LoadItemKind::Variable,
                         "It is nested deeper than 30 Node elements."};
const Reason kInsideLeftOut = {"inside-left-out", LoadItemKind::Variable,
                               "It is inside an element that was left out, or inside an "
                               "element that is not a Node."};
// Folders.
const Reason kFolderNoName = {"folder-no-name", LoadItemKind::Object,
                              "A folder Node has no name; it is left out with what it holds."};
const Reason kFolderNameTooLong = {"folder-name-too-long", LoadItemKind::Object,
                                   "A folder's name is longer than 256 characters (or not "
                                   "UTF-8); it is left out with what it holds."};
// Types and their members.
const Reason kTypeIncomplete = {"type-incomplete", LoadItemKind::Type,
                                "A type lacks its name, size or typeclass."};
const Reason kTypeUnmapped = {"type-unmapped", LoadItemKind::Type,
                              "A type's class has no base type here (WSTRING, or an "
                              "enumeration written as a simple type)."};
const Reason kTypeEmpty = {"type-empty", LoadItemKind::Type,
                           "A function block or structure type has no members to show."};
const Reason kTypeUnreadable = {"type-unreadable", LoadItemKind::Type,
                                "A type cannot be read: an array without its element type or "
                                "with bounds outside 0 to 65535, an enumeration whose base is "
                                "not an elementary type declared before it, or a user-defined "
                                "type of another class."};
const Reason kMemberLeftOut = {"member-left-out", LoadItemKind::Type,
                               "A structure member has no name or type, or its type is not "
                               "declared or was left out."};
const Reason kMemberLimit = {"member-limit", LoadItemKind::Type,
                             "A structure has more than 6000 members; the rest are left out."};
const Reason kMemberDuplicate = {"member-duplicate", LoadItemKind::Type,
                                 "A structure member has the name of an earlier member (letters "
                                 "compared without case), so a reference cannot reach it."};
const Reason kMembersCut = {"members-cut", LoadItemKind::Type,
                            "Members of the variable below tree level 60, or whose names "
                            "cannot be used, are left out."};

// Collects what a load leaves out: counts per reason in the order reasons first occur, and
// the first examples with their elements, whose places are looked up once at the end.
class Skips {
public:
    void Add(const Reason& reason, const char* name, Element at, unsigned long long count = 1) {
        Item* item = nullptr;
        for (Item& i : m_Items)
            if (i.reason == &reason) item = &i;
        if (!item) {
            m_Items.push_back({&reason, 0, {}});
            item = &m_Items.back();
        }
        item->count += count;
        if (name && item->examples.size() < LoadReport::MaxExamples)
            item->examples.push_back({name, at});
    }

    LoadReport Finish(const XmlDocument& doc) const {
        LoadReport report;
        for (const Item& i : m_Items) {
            for (const Example& x : i.examples) {
                int line = 0, column = 0;
                doc.Position(x.at, &line, &column);
                report.Add(i.reason, x.name, line, column);
            }
            report.Add(i.reason, nullptr, 0, 0, i.count - i.examples.size());
        }
        return report;
    }

private:
    struct Example {
        std::string name;
        Element at;
    };
    struct Item {
        const Reason* reason;
        unsigned long long count;
        std::vector<Example> examples;
    };
    std::vector<Item> m_Items;
};

// Names placed so far per scope (parent node), so that a Node named exactly like an earlier
// sibling finds it however far back it stands (a reference matches names exactly, so only
// the first of two such siblings can ever be found). Open addressing: one probe per
// variable and folder, flat in the number of siblings.
class ScopeNames {
public:
    static size_t Hash(const CTagNode* parent, const char* name) {
        size_t h = size_t(reinterpret_cast<uintptr_t>(parent)) * 0x9E3779B97F4A7C15ull;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
            h = (h ^ *p) * 0x100000001B3ull;
        return h ^ (h >> 29);
    }
    // Never 0, which marks a free slot.
    static uint32_t Tag(size_t h) { return uint32_t(h >> 32) | 1u; }

    CTagNode* Find(const CTagNode* parent, const char* name) const {
        if (m_Tags.empty()) return nullptr;
        const size_t h = Hash(parent, name), mask = m_Tags.size() - 1;
        const uint32_t tag = Tag(h);
        for (size_t i = h & mask; m_Tags[i]; i = (i + 1) & mask) {
            const Entry& e = m_Entries[i];
            if (m_Tags[i] == tag && e.parent == parent && std::strcmp(e.name, name) == 0)
                return e.node;
        }
        return nullptr;
    }

    void Insert(const CTagNode* parent, const char* name, CTagNode* node) {
        if ((m_Used + 1) * 2 > m_Tags.size()) Grow();
        const size_t h = Hash(parent, name);
        Place(Tag(h), h, {parent, name, node});
        ++m_Used;
    }

private:
    struct Entry {
        const CTagNode* parent;
        const char* name;
        CTagNode* node;
    };

    void Place(uint32_t tag, size_t h, const Entry& e) {
        const size_t mask = m_Tags.size() - 1;
        size_t i = h & mask;
        while (m_Tags[i])
            i = (i + 1) & mask;
        m_Tags[i] = tag;
        m_Entries[i] = e;
    }

    void Grow() {
        std::vector<uint32_t> tags(m_Tags.empty() ? 4096 : m_Tags.size() * 2, 0);
        std::vector<Entry> entries(tags.size());
        tags.swap(m_Tags);
        entries.swap(m_Entries);
        for (size_t i = 0; i < tags.size(); ++i)
            if (tags[i]) Place(tags[i], Hash(entries[i].parent, entries[i].name), entries[i]);
    }

    // The probes read only the tags (4 bytes a slot, so that they stay in the cache); the
    // entries beside them are read when a tag matches.
    std::vector<uint32_t> m_Tags;
    std::vector<Entry> m_Entries;
    size_t m_Used = 0;
};

// State of one load, handed to TravelToAddNode.
struct LoadContext {
    CTagHandleCodesys* handle = nullptr;
    CTagNode* last[kMaxLevel + 2] = {}; // last node per level; entry 0 is "level -1"
    int depth = 0;                      // open Node elements
    int level = 0;                      // current tree level
    const char* pendingAddr = nullptr;  // direct address for the variable's first node
    int skipBelow = -1; // after a failed add, deeper reports belong to the lost node
    bool varAdded = false;
    unsigned long long budget = g_MaxLoadNodes;
    std::vector<unsigned long long> record; // scratch for the tag record (8-byte aligned)
    ScopeNames folders;                     // folders by scope, looked up as each folder is met
    // Variables and folders in the order they were placed, checked for names taken
    // earlier in their scope once the walk is done (one pass that stays in the cache).
    struct Placed {
        const CTagNode* parent;
        const char* name;
        CTagNode* node;
        Element at;
    };
    std::vector<Placed> placed;
    bool duplicate = false; // the variable took the place of a same-named node
    Element at;             // the variable's Node element
    bool cut = false;       // some of the variable's members were left out

    CTagNode*& Last(int l) { return last[l + 1]; }
};

// Bytes of text kept: at most max, not splitting a UTF-8 sequence.
size_t KeptLength(const char* text, size_t max) {
    size_t n = strnlen(text, max + 1);
    if (n <= max) return n;
    n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace codesys
} // namespace internal

using namespace internal::codesys;

// ---- Construction ----------------------------------------------------------------------

CTagHandleCodesys::CTagHandleCodesys()
    : m_DirectAddr(0), m_ProjName(nullptr), m_AppName(nullptr), m_DevName(nullptr),
      m_DevType(nullptr), m_TypeCount(0), m_LoadErrorRow(0), m_LoadErrorColumn(0) {
    m_LoadError[0] = '\0';
    m_NodeOp.Compare = 0;
    m_NodeOp.Handle = nullptr;
    m_NodeOp.HandleSize = 0;
    m_NodeOp.CodePage = 65001;
}

CTagHandleCodesys::~CTagHandleCodesys() {
    Clear();
}

int CTagHandleCodesys::SetLoadError(const char* reason, int row, int column) {
    std::snprintf(m_LoadError, sizeof m_LoadError, "%s", reason);
    m_LoadErrorRow = row;
    m_LoadErrorColumn = column;
    return 0;
}

void CTagHandleCodesys::SetMaxLoadNodes(unsigned count) {
    g_MaxLoadNodes = count ? count : kDefaultMaxLoadNodes;
}

unsigned CTagHandleCodesys::GetMaxLoadNodes() {
    return g_MaxLoadNodes;
}

// ---- Keyword conversions ---------------------------------------------------------------

int CTagHandleCodesys::ToBaseType(const char* typeClass) {
    if (!typeClass) return TAG_UNKNOWN;
    struct Entry {
        int keyword;
        bool exact;
        int code;
    };
    static const Entry table[] = {
        {kBit, false, 0},        {kBit + 1, false, 1},   {kBit + 2, false, 2},
        {kBit + 3, false, 3},    {kBit + 4, false, 4},   {kBit + 5, false, 5},
        {kBit + 6, false, 6},    {kBit + 7, false, 7},   {kBit + 8, false, 8},
        {kBit + 9, false, 9},    {kBit + 10, false, 10}, {kBit + 11, false, 11},
        {kBit + 12, false, 12},  {kBit + 13, false, 13}, {kBit + 14, false, 14},
        {kBit + 15, false, 15},  {kTime, false, 17},     {kLTime, false, 16},
        {kTimeOfDay, false, 18}, {kDate, false, 19},     {kDateAndTime, false, 20},
        {kTOD, true, 18},        {kDT, true, 20},        {kLTOD, true, 21},
        {kLDT, true, 22},        {kString, false, 23},   {kPointer, false, 25},
        {kTIMER, true, 26},      {kCOUNTER, true, 27},
    };
    for (const Entry& e : table) {
        const char* kw = Kw(e.keyword);
        if (e.exact ? std::strcmp(typeClass, kw) == 0 : AsciiCaseCompare(typeClass, kw) == 0)
            return e.code;
    }
    return TAG_UNKNOWN;
}

const char* CTagHandleCodesys::HedlperToPrepareType(void* varType) {
    const CTagHandleType::VarType* t = static_cast<const CTagHandleType::VarType*>(varType);
    if (!t) return nullptr;
    return t->IecName ? t->IecName : t->Name;
}

// ---- Loading ---------------------------------------------------------------------------

int CTagHandleCodesys::LoadXml(const wchar_t* path, int directAddress) {
    long size = 0;
    char* data = CTagLib::GetFileData(path, &size);
    if (!data) return SetLoadError("cannot read the file (missing, empty or not a regular file)");
    int result = LoadBuffer(size, data, directAddress);
    std::free(data);
    return result;
}

int CTagHandleCodesys::LoadXml(const char* path, int directAddress) {
    std::vector<wchar_t> wide;
    switch (internal::AnsiPath::ToWide(path, wide)) {
    case internal::AnsiPath::Done:
        return LoadXml(wide.data(), directAddress);
    case internal::AnsiPath::NoMemory:
        return SetLoadError("out of memory");
    default:
        return SetLoadError(path ? "the file name does not convert from the ANSI code page "
                                   "or is too long"
                                 : "no file name");
    }
}

int CTagHandleCodesys::LoadBuffer(long len, char* buf, int directAddress) {
    if (!buf || len < 1) return SetLoadError("empty input");
    try {
        XmlDocument doc;
        if (!doc.Parse(buf, len))
            return SetLoadError(doc.Error(), doc.ErrorRow(), doc.ErrorColumn());
        return Load(doc, directAddress);
    } catch (const std::bad_alloc&) {
        return SetLoadError("out of memory");
    }
}

int CTagHandleCodesys::LoadXml(const TiXmlDocument* doc, int directAddress) {
    if (!doc) return SetLoadError("no document");
    try {
        XmlDocument copy;
        if (!copy.Adopt(*doc)) return SetLoadError(copy.Error());
        return Load(copy, directAddress);
    } catch (const std::bad_alloc&) {
        return SetLoadError("out of memory");
    }
}

int CTagHandleCodesys::Load(const internal::XmlDocument& doc, int directAddress) {
    Element root = XmlDocument::Child(doc.Root(), Kw(kSymbolconfiguration));
    if (!root) return SetLoadError("not a symbol configuration (no Symbolconfiguration element)");
    if (!XmlDocument::Child(root, Kw(kHeader)))
        return SetLoadError("no Header element in Symbolconfiguration");
    // The new content is built aside and then taken over whole, so that no failure can
    // leave a half-loaded handle: either the previous content stays or all is replaced.
    try {
        CTagHandleCodesys fresh;
        if (!fresh.m_Root || !fresh.m_Mem || fresh.Build(doc, directAddress) < 1)
            return SetLoadError("out of memory");
        TakeContent(fresh);
        SetLoadError("");
        return 1;
    } catch (const std::bad_alloc&) {
        return SetLoadError("out of memory");
    }
}

void CTagHandleCodesys::TakeContent(CTagHandleCodesys& from) {
    CTagNode* a = m_Root;
    CTagNode* b = from.m_Root;
    std::swap(a->m_Mask, b->m_Mask);
    std::swap(a->m_Data, b->m_Data);
    std::swap(a->m_Next, b->m_Next);
    std::swap(a->m_Child, b->m_Child);
    std::swap(a->m_Level, b->m_Level);
    std::swap(a->m_Arena, b->m_Arena);
    for (CTagNode* c = a->m_Child; c; c = c->m_Next)
        c->m_Parent = a;
    for (CTagNode* c = b->m_Child; c; c = c->m_Next)
        c->m_Parent = b;
    std::swap(m_Mem, from.m_Mem);
    std::swap(m_TypeNames, from.m_TypeNames);
    std::swap(m_NodeCount, from.m_NodeCount);
    std::swap(m_ProjName, from.m_ProjName);
    std::swap(m_AppName, from.m_AppName);
    std::swap(m_DevName, from.m_DevName);
    std::swap(m_DevType, from.m_DevType);
    m_TypeCount = from.m_TypeCount;
    m_CodePage = from.m_CodePage;
    m_DirectAddr = from.m_DirectAddr;
    m_DirectAddress = from.m_DirectAddress;
    SetLoadReport(from.GetLoadReport());
    InvalidateIndex();
    from.InvalidateIndex();
}

namespace {

using internal::codesys::LoadContext;

// What the type list left out, for the variables that use those types.
struct TypeSkips {
    // Reason for variables of a dropped type, by its name (the first drop counts).
    std::unordered_map<std::string, const Reason*> dropped;
    // Element type names of the declared arrays, to explain an array of a dropped type.
    std::unordered_map<const CTagHandleType::VarType*, std::string> elements;

    void Drop(Skips& skips, const Reason& reason, const Reason& forVariables, const char* name,
              Element e) {
        skips.Add(reason, name ? name : "", e);
        if (name) dropped.emplace(name, &forVariables);
    }
    // Why a variable of the type named name cannot be shown.
    const Reason& Why(const char* name, const CTagHandleType::VarType* declared) const {
        if (declared && declared->Class == CTagHandleType::ClassArray) {
            auto it = elements.find(declared);
            if (it != elements.end()) return Why(it->second.c_str(), nullptr);
        }
        auto it = dropped.find(name);
        return it != dropped.end() ? *it->second : kMissingType;
    }
};

// Folded copy of a name, for finding a structure's same-named members.
std::string Folded(const char* name) {
    std::string f(name);
    for (char& c : f)
        c = char(AsciiCase::Fold(c));
    return f;
}

// Declares the type elements of a type list, in document order.
void DeclareTypes(CTagHandleType& types, Element list, Skips& skips, TypeSkips& out) {
    typedef CTagHandleType::VarType VarType;
    for (Element e = First(list); e; e = Next(e)) {
        const bool simple = IsNamed(e, kTypeSimple), isArray = IsNamed(e, kTypeArray),
                   userDef = IsNamed(e, kTypeUserDef);
        if (!simple && !isArray && !userDef) continue;
        const char* name = Attr(e, kName);
        const char* size = Attr(e, kSize);
        const char* cls = Attr(e, kTypeClass);
        if (!name || !size || !cls) {
            out.Drop(skips, kTypeIncomplete, kUnreadableType, name, e);
            continue;
        }
        const char* iec = Attr(e, kIecName);
        if (simple) {
            if (AsciiCaseCompare(cls, Kw(kRefTo), 7) == 0) cls += 7;
            int code = CTagHandleCodesys::ToBaseType(cls);
            if (code >= CTagHandleType::ClassArray) {
                out.Drop(skips, kTypeUnmapped, kUnmappedType, name, e);
                continue;
            }
            types.NewVarBase(name, size, code, Attr(e, kBitOffset), iec, nullptr);
        } else if (isArray) {
            const char* base = Attr(e, kBaseType);
            CTagHandleType::VarTypeArray array = {};
            array.Element =
                std::strcmp(cls, Kw(kArray)) == 0 && base ? types.FindType(base, 1) : nullptr;
            bool ok = array.Element != nullptr;
            int dims = 0;
            for (Element d = First(e); d && dims < 3 && ok; d = Next(d)) {
                if (!IsNamed(d, kArrayDim)) continue;
                const char* lo = Attr(d, kMinRange);
                const char* hi = Attr(d, kMaxRange);
                if (!lo || !hi) {
                    ok = false;
                    break;
                }
                long long lower = ReadNumber(lo), upper = ReadNumber(hi);
                // Bounds are kept as unsigned 16 bits; a bound outside 0..65535 would give
                // reversed or renamed subscripts and wrong element offsets, so such an array
                // is dropped.
                if (lower > upper || lower < 0 || upper > 0xFFFF) ok = false;
                array.Lower[dims] = u16(lower);
                array.Upper[dims] = u16(upper);
                ++dims;
            }
            if (!ok || dims == 0) {
                out.Drop(skips, kTypeUnreadable, kUnreadableType, name, e);
                continue;
            }
            array.DimCount = static_cast<unsigned char>(dims);
            if (VarType* t = types.NewVarArray(name, size, &array, iec, nullptr))
                out.elements.emplace(t, base);
        } else if (std::strcmp(cls, Kw(kEnum)) == 0) {
            const char* base = Attr(e, kBaseType);
            VarType* t = base ? types.FindType(base, 1) : nullptr;
            if (!t || t->Class >= CTagHandleType::ClassArray) {
                out.Drop(skips, kTypeUnreadable, kUnreadableType, name, e);
                continue;
            }
            types.NewVarBase(name, size, t->Class, nullptr, iec, nullptr);
        } else if (std::strcmp(cls, Kw(kUserdef)) == 0) {
            std::vector<CTagHandleType::Member> members;
            std::unordered_set<std::string> seen;
            for (Element m = First(e); m; m = Next(m)) {
                if (!IsNamed(m, kUserDefElement)) continue;
                const char* type = Attr(m, kType);
                const char* member = Attr(m, kIecName);
                const std::string example = std::string(name) + "." + (member ? member : "");
                if (int(members.size()) >= kMaxMembers) {
                    skips.Add(kMemberLimit, example.c_str(), m);
                    continue;
                }
                VarType* t = type && member ? types.FindType(type, 1) : nullptr;
                if (!t) {
                    skips.Add(kMemberLeftOut, example.c_str(), m);
                    continue;
                }
                // A member named like an earlier one would be shadowed in every instance.
                if (!seen.insert(Folded(member)).second) {
                    skips.Add(kMemberDuplicate, example.c_str(), m);
                    continue;
                }
                long long offset = ReadNumber(Attr(m, kByteOffset));
                members.push_back(
                    {member, FirstComment(m), t, offset < 0 ? 0u : static_cast<unsigned>(offset)});
            }
            if (members.empty()) {
                out.Drop(skips, kTypeEmpty, kEmptyType, name, e);
                continue;
            }
            CTagHandleType::VarTypeStruct st = {static_cast<u16>(members.size()), members.data()};
            types.NewVarStructure(name, size, &st, iec, nullptr);
        } else {
            out.Drop(skips, kTypeUnreadable, kUnreadableType, name, e);
        }
    }
}

// After ResolveAllTypes: members whose type was never declared (or was dropped) are left
// out of every instance; each is counted once, with its structure (no place: the type
// list no longer says which element).
void ReportUnresolvedMembers(CTagHandleType& types, Skips& skips) {
    for (int i = 0; i < types.GetTypeTotal(); ++i) {
        const CTagHandleType::VarType* t = types.GetType(unsigned(i));
        if (!t || t->Class != CTagHandleType::ClassStruct) continue;
        for (unsigned m = 0; m < t->Struct.Count; ++m)
            if (!Unalias(t->Struct.Members[m].Type))
                skips.Add(kMemberLeftOut,
                          (std::string(t->Name) + "." + t->Struct.Members[m].Name).c_str(),
                          Element());
    }
}

// Counts every typed Node below top (not top itself) as left out for reason.
void SkipTypedNodes(Skips& skips, Element top, const Reason& reason) {
    Element n = First(top);
    while (n) {
        if (IsNamed(n, kNode)) {
            if (Attr(n, kType)) {
                const char* name = Attr(n, kName);
                skips.Add(reason, name ? name : "", n);
            }
        }
        Element next = First(n);
        for (Element up = n; !next && up != top; up = up.parent())
            next = Next(up);
        n = next;
    }
}

// Adds a folder node at the context's depth, or finds the earlier node of exactly that name
// in the same scope (they are one folder); null when nothing could be added.
CTagNode* AddFolder(LoadContext& ctx, Element e, const char* name, CTagNode** resume) {
    CTagNode* parent =
        ctx.Last(ctx.depth) ? ctx.Last(ctx.depth)->GetParent() : ctx.Last(ctx.depth - 1);
    if (CTagNode* same = ctx.folders.Find(parent, name)) {
        // Later siblings are appended after the real last one again once this is done.
        if (ctx.Last(ctx.depth) != same) *resume = ctx.Last(ctx.depth);
        ctx.Last(ctx.depth) = same;
        ctx.level = ctx.depth;
        return same;
    }
    if (ctx.budget == 0) return nullptr;
    CTagNode::NodeOp& op = CTagHandleCodesys::m_NodeOp;
    op.Handle = nullptr;
    op.HandleSize = 0;
    op.HasDimension = 0;
    CTagNode* node = nullptr;
    if (ctx.Last(ctx.depth))
        node = ctx.Last(ctx.depth)->AddNextM(name, 0, &op);
    else if (ctx.Last(ctx.depth - 1))
        node = ctx.Last(ctx.depth - 1)->AddChildM(name, 0, &op);
    if (!node) return nullptr;
    if (op.Created) {
        const char* flags = Attr(e, kNodeFlags);
        bool hidden = flags && std::strstr(flags, Kw(kNonAccessibleName));
        node->SetMask(hidden ? 0xC000u : 0x8000u, 0);
        ++ctx.handle->m_NodeCount;
        --ctx.budget;
        ctx.folders.Insert(node->GetParent(), name, node);
        ctx.placed.push_back({node->GetParent(), name, node, e});
    }
    ctx.Last(ctx.depth) = node;
    ctx.level = ctx.depth;
    return node;
}

// After the walk: a variable or folder placed where an earlier node of exactly its name
// stands in the same scope can never be found by a reference. It is removed with all it
// holds, and its typed Nodes are counted as shadowed.
void RemoveShadowed(CTagHandle& h, const std::vector<LoadContext::Placed>& placed, Skips& skips) {
    // One table of tag and index per slot, sized once; the slot of an entry a few places
    // ahead is fetched early, so that the probes do not wait on memory one by one.
    const size_t n = placed.size();
    size_t room = 16;
    while (room < 2 * n)
        room *= 2;
    const size_t mask = room - 1;
    std::vector<uint64_t> slots(room, 0);
    std::vector<size_t> hashes(n);
    for (size_t i = 0; i < n; ++i)
        hashes[i] = ScopeNames::Hash(placed[i].parent, placed[i].name);
    std::unordered_set<const CTagNode*> gone; // nodes of subtrees already removed
    const size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(&slots[hashes[i + kAhead] & mask]);
        const LoadContext::Placed& p = placed[i];
        if (!gone.empty() && gone.count(p.node)) continue;
        const uint64_t tag = uint64_t(ScopeNames::Tag(hashes[i])) << 32;
        size_t k = hashes[i] & mask;
        bool shadowed = false;
        for (; slots[k]; k = (k + 1) & mask) {
            if ((slots[k] & ~uint64_t(0xFFFFFFFF)) != tag) continue;
            const LoadContext::Placed& q = placed[size_t(slots[k] & 0xFFFFFFFF) - 1];
            if (q.parent == p.parent && std::strcmp(q.name, p.name) == 0) {
                shadowed = true;
                break;
            }
        }
        if (!shadowed) {
            slots[k] = tag | uint64_t(i + 1);
            continue;
        }
        // A reference finds only the earlier node: this one and all it holds go.
        std::vector<CTagNode*> subtree = {p.node};
        for (size_t j = 0; j < subtree.size(); ++j)
            for (CTagNode* c = subtree[j]->GetChild(); c; c = c->GetNext())
                subtree.push_back(c);
        gone.insert(subtree.begin(), subtree.end());
        h.m_NodeCount -= unsigned(subtree.size());
        if (CTagHandle::GetTagInfo(p.node)) skips.Add(kDuplicateName, p.name, p.at);
        SkipTypedNodes(skips, p.at, kDuplicateName);
        CTagNode** link =
            p.node->GetParent() ? &p.node->GetParent()->m_Child : &h.GetRoot()->m_Next;
        while (*link && *link != p.node)
            link = &(*link)->m_Next;
        if (!*link) continue; // the root node itself always comes first
        *link = p.node->m_Next;
        p.node->m_Next = nullptr;
        delete p.node;
    }
}

} // namespace

int CTagHandleCodesys::Build(const internal::XmlDocument& doc, int directAddress) {
    CTagHandleType types;
    Skips skips;
    TypeSkips typeSkips;
    Element root = XmlDocument::Child(doc.Root(), Kw(kSymbolconfiguration));
    Element header = XmlDocument::Child(root, Kw(kHeader));
    if (Element info = XmlDocument::Child(header, Kw(kProjectInfo))) {
        m_ProjName = CTagLib::DupString(Attr(info, kName));
        m_DevType = CTagLib::DupString(Attr(info, kDevType));
        m_DevName = CTagLib::DupString(Attr(info, kDeviceName));
        m_AppName = CTagLib::DupString(Attr(info, kAppName));
    }
    if (Element list = XmlDocument::Child(root, Kw(kTypeList))) {
        DeclareTypes(types, list, skips, typeSkips);
        types.ResolveAllTypes();
        ReportUnresolvedMembers(types, skips);
        m_TypeNames = types.PrepareNameCache(65001, HedlperToPrepareType);
        m_TypeCount = unsigned(types.GetTypeTotal());
    }

    Element nodeList = XmlDocument::Child(root, Kw(kNodeList));
    if (!nodeList) {
        if (m_Root->SetNodeM("Application", 0, 0, nullptr, 0, 65001)) m_NodeCount = 1;
    } else {
        LoadContext ctx;
        ctx.handle = this;
        ctx.Last(-1) = m_Root;
        ctx.Last(0) = m_Root;
        ExpansionBound bound(ctx.budget + 1);
        Element stack[kMaxNodeDepth];
        // Per depth: the real last node to go on from after an earlier same-named folder
        // took this one's children.
        CTagNode* resume[kMaxNodeDepth + 1] = {};
        Element cur = First(nodeList);
        for (;;) {
            while (!cur && ctx.depth > 0) {
                ctx.Last(ctx.depth) = nullptr;
                --ctx.depth;
                ctx.level = ctx.depth;
                if (resume[ctx.depth]) ctx.Last(ctx.depth) = resume[ctx.depth];
                resume[ctx.depth] = nullptr;
                cur = Next(stack[ctx.depth]);
            }
            if (!cur) break;
            if (!IsNamed(cur, kNode)) {
                SkipTypedNodes(skips, cur, kInsideLeftOut);
                cur = Next(cur);
                continue;
            }
            bool added = false;
            const Reason* below = &kInsideLeftOut; // for typed Nodes inside a left-out one
            const char* name = Attr(cur, kName);
            const char* type = Attr(cur, kType);
            if (!type) {
                if (!name) {
                    skips.Add(kFolderNoName, "", cur);
                } else if (AddFolder(ctx, cur, name, &resume[ctx.depth])) {
                    added = true;
                } else if (ctx.budget == 0) {
                    below = &kNodeLimit;
                } else {
                    skips.Add(kFolderNameTooLong, name, cur);
                }
            } else if (!name) {
                skips.Add(kNoName, "", cur);
            } else {
                // "access" has no effect on the tree.
                const char* addr = directAddress ? Attr(cur, kDirectAddress) : nullptr;
                bool useAddr = directAddress && addr && !CTagLib::IsEmptyString(addr) &&
                               std::strlen(addr) <= kMaxAddressBytes;
                ctx.pendingAddr = useAddr ? addr : nullptr;
                ctx.skipBelow = -1;
                ctx.varAdded = ctx.duplicate = ctx.cut = false;
                ctx.at = cur;
                // A variable whose walk cannot fit what is left of the node limit is left
                // out whole rather than cut somewhere inside.
                const CTagHandleType::VarType* declared = types.FindType(type, 0);
                const CTagHandleType::VarType* t = Unalias(declared);
                const Reason* why = nullptr;
                if (!t) {
                    why = &typeSkips.Why(type, nullptr);
                } else if (bound.Of(t) > ctx.budget) {
                    why = &kNodeLimit;
                } else {
                    types.DoTravelType(name, type, &ctx, TravelToAddNode, FirstComment(cur));
                    if (ctx.duplicate)
                        why = &kDuplicateName;
                    else if (!ctx.varAdded)
                        why = ctx.budget == 0 ? &kNodeLimit
                              : t->Class == CTagHandleType::ClassArray && !Unalias(t->Array.Element)
                                  ? &typeSkips.Why(type, t)
                                  : &kNameTooLong;
                    else if (ctx.cut)
                        skips.Add(kMembersCut, name, cur);
                }
                if (why) skips.Add(*why, name, cur);
                ctx.pendingAddr = nullptr;
                ctx.skipBelow = -1;
                added = ctx.varAdded;
            }
            // Children of a node that was not added, or beyond the nesting limit, are
            // skipped: they would otherwise land under some other node.
            Element child = First(cur);
            if (child && added && ctx.depth + 1 < kMaxNodeDepth) {
                stack[ctx.depth++] = cur;
                ctx.Last(ctx.depth) = nullptr;
                cur = child;
                continue;
            }
            if (child) SkipTypedNodes(skips, cur, added ? kTooDeep : *below);
            if (resume[ctx.depth]) ctx.Last(ctx.depth) = resume[ctx.depth];
            resume[ctx.depth] = nullptr;
            cur = Next(cur);
        }
        RemoveShadowed(*this, ctx.placed, skips);
    }
    m_CodePage = 65001;
    m_DirectAddr = directAddress;
    m_DirectAddress = directAddress;
    SetLoadReport(skips.Finish(doc));
    return 1;
}

int CTagHandleCodesys::TravelToAddNode(void* ctx, const CTagHandleType::ParaTravelType* para) {
    LoadContext* c = static_cast<LoadContext*>(ctx);
    if (!c || !para || !para->Type || !para->Name) return 0;
    const char* addr = c->pendingAddr; // only the variable's first node gets it
    c->pendingAddr = nullptr;
    int level = c->depth + int(para->Level);
    if (c->skipBelow >= 0) {
        if (level > c->skipBelow) return 0;
        c->skipBelow = -1;
    }
    if (level > kMaxLevel || level > c->level + 1 || c->budget == 0) {
        c->skipBelow = level;
        c->cut = para->Level > 0;
        return 0;
    }

    const CTagHandleType::VarType* type = para->Type;
    CTagHandle* h = c->handle;
    const CTagHandleType::VarType* element =
        type->Class == CTagHandleType::ClassArray ? Unalias(type->Array.Element) : nullptr;
    unsigned char base = type->Class;
    unsigned extra = 0;
    if (element) {
        if (element->Class < CTagHandleType::ClassArray) base = element->Class;
        extra |= type->Array.DimCount <= 1 ? 0x1000u : 0x2000u;
    }
    if (addr && (addr[0] == 'W' || addr[0] == 'U')) extra |= 0x0C00u;

    // The record and its texts, copied into the node's payload.
    size_t noteLen = para->Note ? KeptLength(para->Note, kMaxCommentBytes) : 0;
    size_t addrLen = addr ? std::strlen(addr) : 0;
    size_t size = sizeof(TagInfo) + (para->Note ? noteLen + 1 : 0) + (addr ? addrLen + 1 : 0);
    c->record.assign((size + 7) / 8, 0);
    TagInfo* info = reinterpret_cast<TagInfo*>(c->record.data());
    info->BaseType = base;
    info->Size = type->Size;
    info->Offset = para->Offset;
    info->TypeText =
        h->m_TypeNames && type->Index < unsigned(0xFFFF) ? h->m_TypeNames[type->Index] : nullptr;
    char* text = reinterpret_cast<char*>(info + 1);
    if (para->Note) {
        std::memcpy(text, para->Note, noteLen);
        text += noteLen + 1;
    }
    if (addr) std::memcpy(text, addr, addrLen);

    CTagNode::NodeOp& op = m_NodeOp;
    op.Handle = info;
    op.HandleSize = int(size);
    op.HasDimension = type->Class == CTagHandleType::ClassArray ? 1 : 0;
    CTagNode* node = nullptr;
    if (level > c->level) {
        if (c->Last(c->level)) node = c->Last(c->level)->AddChildM(para->Name, 0, &op);
    } else if (c->Last(level)) {
        node = c->Last(level)->AddNextM(para->Name, 0, &op);
    } else if (level >= 1 && c->Last(level - 1)) {
        node = c->Last(level - 1)->AddChildM(para->Name, 0, &op);
    }
    op.Handle = nullptr;
    if (!node || (para->Level == 0 && !op.Created)) {
        // Not added, or a same-named node that is not a variable of this scope was found.
        c->duplicate = node != nullptr;
        c->cut = para->Level > 0;
        c->skipBelow = level;
        return 0;
    }
    // A reused sibling of the same name keeps its own record, mask and bounds.
    if (op.Created) {
        TagInfo* copy = static_cast<TagInfo*>(node->GetHandle());
        char* p = reinterpret_cast<char*>(copy + 1);
        copy->Comment = para->Note ? p : nullptr;
        if (para->Note) p += noteLen + 1;
        copy->AddrText = addr ? p : nullptr;
        if (element)
            node->SetDimension(type->Array.DimCount, type->Array.Lower, type->Array.Upper,
                               type->Array.Lower);
        node->SetMask(GetTypeMask(base) | extra, 0);
        ++h->m_NodeCount;
        --c->budget;
        if (para->Level == 0) c->placed.push_back({node->GetParent(), para->Name, node, c->at});
    }
    c->Last(level) = node;
    c->level = level;
    if (para->Level == 0) c->varAdded = true;
    return 0;
}

// ---- Comments --------------------------------------------------------------------------

const char* CTagHandleCodesys::GetCommentTextM(CTagNode* node) {
    TagInfo* info = GetTagInfo(node);
    return info ? info->Comment : nullptr;
}

const wchar_t* CTagHandleCodesys::GetCommentText(CTagNode* node) {
    const char* text = GetCommentTextM(node);
    if (!text) return nullptr;
    return CTagLib::Multi2W(text, m_CodePage, m_CommentBufW, BufRoom);
}
