#include "CTagHandleCodesys.h"

#include "AnsiPath.h"
#include "XmlDocument.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

const CTagHandleCodesys::Symbol_ CTagHandleCodesys::Symbol = {{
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
}};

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

    unsigned long long Of(const CTagHandleType::VarType* t) { return Count(t, 0); }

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

    unsigned long long m_Cap;
    std::map<std::pair<const VarType*, unsigned>, unsigned long long> m_Memo;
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
    if (internal::AnsiPath::ToWide(path, wide) != internal::AnsiPath::Done) return 0;
    return LoadXml(wide.data(), directAddress);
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
    InvalidateIndex();
    from.InvalidateIndex();
}

namespace {

using internal::codesys::LoadContext;

// Declares the type elements of a type list, in document order.
void DeclareTypes(CTagHandleType& types, Element list) {
    typedef CTagHandleType::VarType VarType;
    for (Element e = First(list); e; e = Next(e)) {
        const char* name = Attr(e, kName);
        const char* size = Attr(e, kSize);
        const char* cls = Attr(e, kTypeClass);
        if (!name || !size || !cls) continue;
        const char* iec = Attr(e, kIecName);
        if (IsNamed(e, kTypeSimple)) {
            if (AsciiCaseCompare(cls, Kw(kRefTo), 7) == 0) cls += 7;
            int code = CTagHandleCodesys::ToBaseType(cls);
            if (code >= CTagHandleType::ClassArray) continue;
            types.NewVarBase(name, size, code, Attr(e, kBitOffset), iec, nullptr);
        } else if (IsNamed(e, kTypeArray)) {
            const char* base = Attr(e, kBaseType);
            if (std::strcmp(cls, Kw(kArray)) != 0 || !base) continue;
            CTagHandleType::VarTypeArray array = {};
            array.Element = types.FindType(base, 1);
            if (!array.Element) continue;
            bool ok = true;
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
            if (!ok || dims == 0) continue;
            array.DimCount = static_cast<unsigned char>(dims);
            types.NewVarArray(name, size, &array, iec, nullptr);
        } else if (IsNamed(e, kTypeUserDef)) {
            if (std::strcmp(cls, Kw(kEnum)) == 0) {
                const char* base = Attr(e, kBaseType);
                VarType* t = base ? types.FindType(base, 1) : nullptr;
                if (!t || t->Class >= CTagHandleType::ClassArray) continue;
                types.NewVarBase(name, size, t->Class, nullptr, iec, nullptr);
            } else if (std::strcmp(cls, Kw(kUserdef)) == 0) {
                std::vector<CTagHandleType::Member> members;
                for (Element m = First(e); m && int(members.size()) < kMaxMembers; m = Next(m)) {
                    if (!IsNamed(m, kUserDefElement)) continue;
                    const char* type = Attr(m, kType);
                    const char* member = Attr(m, kIecName);
                    if (!type || !member) continue;
                    VarType* t = types.FindType(type, 1);
                    if (!t) continue;
                    long long offset = ReadNumber(Attr(m, kByteOffset));
                    members.push_back({member, FirstComment(m), t,
                                       offset < 0 ? 0u : static_cast<unsigned>(offset)});
                }
                if (members.empty()) continue;
                CTagHandleType::VarTypeStruct s = {static_cast<u16>(members.size()),
                                                   members.data()};
                types.NewVarStructure(name, size, &s, iec, nullptr);
            }
        }
    }
}

// Adds a folder node at the context's depth; null when nothing could be added.
CTagNode* AddFolder(LoadContext& ctx, Element e) {
    const char* name = Attr(e, kName);
    if (!name) return nullptr; // a nameless folder is skipped with its subtree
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
    }
    ctx.Last(ctx.depth) = node;
    ctx.level = ctx.depth;
    return node;
}

} // namespace

int CTagHandleCodesys::Build(const internal::XmlDocument& doc, int directAddress) {
    CTagHandleType types;
    Element root = XmlDocument::Child(doc.Root(), Kw(kSymbolconfiguration));
    Element header = XmlDocument::Child(root, Kw(kHeader));
    if (Element info = XmlDocument::Child(header, Kw(kProjectInfo))) {
        m_ProjName = CTagLib::DupString(Attr(info, kName));
        m_DevType = CTagLib::DupString(Attr(info, kDevType));
        m_DevName = CTagLib::DupString(Attr(info, kDeviceName));
        m_AppName = CTagLib::DupString(Attr(info, kAppName));
    }
    if (Element list = XmlDocument::Child(root, Kw(kTypeList))) {
        DeclareTypes(types, list);
        types.ResolveAllTypes();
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
        Element cur = First(nodeList);
        for (;;) {
            while (!cur && ctx.depth > 0) {
                ctx.Last(ctx.depth) = nullptr;
                --ctx.depth;
                ctx.level = ctx.depth;
                cur = Next(stack[ctx.depth]);
            }
            if (!cur) break;
            if (!IsNamed(cur, kNode)) {
                cur = Next(cur);
                continue;
            }
            bool added = false;
            const char* name = Attr(cur, kName);
            const char* type = Attr(cur, kType);
            if (!type) {
                added = AddFolder(ctx, cur) != nullptr;
            } else if (name) {
                // "access" has no effect on the tree.
                const char* addr = Attr(cur, kDirectAddress);
                bool useAddr = directAddress && addr && !CTagLib::IsEmptyString(addr) &&
                               std::strlen(addr) <= kMaxAddressBytes;
                ctx.pendingAddr = useAddr ? addr : nullptr;
                ctx.skipBelow = -1;
                ctx.varAdded = false;
                // A variable whose walk cannot fit what is left of the node limit is left
                // out whole rather than cut somewhere inside.
                const CTagHandleType::VarType* t = types.FindType(type, 0);
                if (t && bound.Of(t) <= ctx.budget)
                    types.DoTravelType(name, type, &ctx, TravelToAddNode, FirstComment(cur));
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
            } else {
                cur = Next(cur);
            }
        }
    }
    m_CodePage = 65001;
    m_DirectAddr = directAddress;
    m_DirectAddress = directAddress;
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
    if (!node) {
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
