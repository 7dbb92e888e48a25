#include "CTagHandleOpcUa.h"

#include "AnsiPath.h"
#include "CTagHandleCodesys.h"
#include "XmlBufferParser.h"

#include <tinyxml.h>

#include <cstddef>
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

const CTagHandleOpcUa::Symbol_ CTagHandleOpcUa::Symbol = {{
    "UANodeSet",
    "NamespaceUris",
    "Uri",
    "Aliases",
    "Alias",
    "UAObject",
    "UADataType",
    "UAVariable",
    "Definition",
    "Field",
    "Value",
    "String",
    "DisplayName",
    "References",
    "Reference",
    "ByteString",
    "Name",
    "DataType",
    "ValueRank",
    "ArrayDimensions",
    "Boolean",
    "SByte",
    "Byte",
    "Int16",
    "UInt16",
    "Int32",
    "UInt32",
    "Int64",
    "UInt64",
    "Float",
    "Double",
    "DateTime",
    "Guid",
    "XmlElement",
    "NodeId",
    "ExpandedNodeId",
    "StatusCode",
    "QualifiedName",
    "LocalizedText",
    "Enumeration",
    "Organizes",
    "HasTypeDefinition",
    "HasSubtype",
    "HasProperty",
    "HasComponent",
    "BrowseName",
    "ReferenceType",
    "ParentNodeId",
    "IsForward",
    "false",
    "true",
    "Root",
    "Objects",
    "RT-KWBN47 Folder",
    "HMI_DataProvider",
    "Identifiers",
    "Address",
    "Type",
    "Format",
    "MinVal",
    "MaxVal",
    "Comment",
    "BIT",
    "BOOL",
    "WORD",
    "DWORD",
    "INT",
    "DINT",
    "REAL",
    "ArrExp",
    "None",
}};

CTagNode::NodeOp CTagHandleOpcUa::m_NodeOp = {0, nullptr, 20, 0, 0, 0};

namespace internal {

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
        auto it = m_Children.find(ChildKey{parent, std::wstring_view(name, size_t(n))});
        return it == m_Children.end() ? nullptr : it->second;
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
        auto it = m_Children.find(KeyOf(parent, child));
        if (it != m_Children.end() && it->second == child) m_Children.erase(it);
    }
    void Remember(CTagNode* parent, CTagNode* child) {
        if (child->GetNameTextRef()) m_Children.emplace(KeyOf(parent, child), child);
    }
    void Reserve(size_t nodes) { m_Children.reserve(m_Children.size() + nodes); }

    std::unordered_map<std::string_view, AliasInfo*> aliasByName;   // first of each name
    std::unordered_map<std::string_view, AliasInfo*> aliasByNodeId; // last of each NodeId
    std::unordered_map<std::string_view, UaNode*> nodeById;         // first of each NodeId
    std::unordered_set<std::pair<const CTagNode*, const UaNode*>, PairHash> expanded;
    unsigned long long budget;              // placements left in this load
    std::vector<unsigned long long> record; // scratch for a tag record (8-byte aligned)

private:
    struct ChildKey {
        const CTagNode* parent;
        std::wstring_view name;
    };
    static unsigned Fold(wchar_t c) {
        unsigned u = static_cast<unsigned>(c);
        return u >= L'A' && u <= L'Z' ? u + 32 : u;
    }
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

    std::unordered_map<ChildKey, CTagNode*, KeyHash, KeyEqual> m_Children; // first match
    std::unordered_map<const CTagNode*, CTagNode*> m_LastChild;
};

} // namespace internal

using internal::OpcUaLoad;

namespace {

// Positions in CTagHandleOpcUa::Symbol.
enum Keyword {
    kUANodeSet = 0,
    kAliases = 3,
    kAlias = 4,
    kUAObject = 5,
    kUADataType = 6,
    kUAVariable = 7,
    kString = 11,
    kDisplayName = 12,
    kReferences = 13,
    kReference = 14,
    kDataType = 17,
    kValueRank = 18,
    kArrayDimensions = 19,
    kBoolean = 20, // the built-in type names follow in NodeId order up to "Double"
    kNodeId = 34,
    kOrganizes = 40,
    kHasSubtype = 42,
    kHasProperty = 43,
    kHasComponent = 44,
    kReferenceType = 46,
    kIsForward = 48,
    kFalse = 49,
    kTrue = 50,
    kRoot = 51,
    kObjects = 52,
    kArrExp = 69,
};

const char* Kw(int k) {
    return CTagHandleOpcUa::Symbol[k];
}

bool Is(const char* text, int k) {
    return text && std::strcmp(text, Kw(k)) == 0;
}

bool IsNamed(const TiXmlElement* e, int k) {
    return Is(e->Value(), k);
}

const char* Attr(const TiXmlElement* e, int k) {
    return e->Attribute(Kw(k));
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
    for (UaNode_* n : m_NodeList)
        std::free(n);
    m_NodeList.clear();
    for (const wchar_t** block : m_OldTypeNames)
        std::free(const_cast<wchar_t**>(block));
    m_OldTypeNames.clear();
    m_ObjectCount = 0;
    m_VariableCount = 0;
    CTagHandle::Clear();
}

void CTagHandleOpcUa::CopyFrom(const CTagHandleOpcUa& o) {
    try {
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
        auto it = m_Load->nodeById.find(nodeId);
        return it == m_Load->nodeById.end() ? nullptr : it->second;
    }
    for (UaNode_* n : m_NodeList)
        if (std::strcmp(n->NodeId, nodeId) == 0) return n;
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
    }
}

CTagHandleOpcUa::AliasInfo_* CTagHandleOpcUa::ImpliedUaAlias(const char* dataType) {
    if (!dataType) return nullptr;
    // Exporters often write the DataType as a NodeId ("i=11", "ns=1;i=3003") or as a
    // built-in name without declaring an alias; such variables are typed all the same.
    if (m_Load) {
        auto it = m_Load->aliasByNodeId.find(dataType);
        if (it != m_Load->aliasByNodeId.end()) return it->second;
    } else {
        for (auto it = m_AliasList.rbegin(); it != m_AliasList.rend(); ++it)
            if (std::strcmp((*it)->NodeId, dataType) == 0) return *it;
    }
    // Built-in data types by number: Boolean ... Double, then String.
    static const int nameKeyword[13] = {-1,           kBoolean,     kBoolean + 1, kBoolean + 2,
                                        kBoolean + 3, kBoolean + 4, kBoolean + 5, kBoolean + 6,
                                        kBoolean + 7, kBoolean + 8, kBoolean + 9, kBoolean + 10,
                                        kString};
    int number = 0;
    for (int n = 1; n <= 12 && !number; ++n) {
        if (std::strcmp(dataType, Kw(nameKeyword[n])) == 0) number = n;
    }
    char nodeId[8];
    if (number) {
        // Named after the type itself, so the next variable of that name finds it.
        std::snprintf(nodeId, sizeof nodeId, "i=%d", number);
    } else {
        const int code = NodeId2BaseType(dataType);
        if (code == TAG_UNKNOWN) return nullptr;
        number = std::atoi(dataType + 2);
        std::snprintf(nodeId, sizeof nodeId, "i=%d", number);
    }
    AppendAlias(static_cast<unsigned char>(NodeId2BaseType(nodeId)), Kw(nameKeyword[number]),
                nodeId);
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
    try {
        TiXmlDocument doc;
        if (!internal::XmlBufferParser::Parse(buf, len, doc, m_LoadError, sizeof m_LoadError,
                                              &m_LoadErrorRow, &m_LoadErrorColumn))
            return 0;
        return LoadXml(&doc);
    } catch (const std::bad_alloc&) {
        return SetLoadError("out of memory");
    }
}

// Reads one UAObject or UAVariable into scratch (whose fields are zero); false when the
// element lacks what it needs. top is set for an object organised under Objects (i=85).
bool CTagHandleOpcUa::ReadUaNode(const TiXmlElement* e, UaNode_* scratch, bool* top) {
    const bool variable = IsNamed(e, kUAVariable);
    if (!variable && !IsNamed(e, kUAObject)) return false;
    scratch->NodeId = Attr(e, kNodeId);
    if (!scratch->NodeId) return false;
    if (variable) {
        const char* type = Attr(e, kDataType);
        if (!type) return false;
        if (const char* dims = Attr(e, kArrayDimensions)) {
            const char* rank = Attr(e, kValueRank);
            if (rank && rank[0] != '1') return false;
            // "0" (length unknown) and counts a 16-bit bound cannot hold leave the variable
            // without a dimension; it stays addressable as a whole.
            long count = ReadNumber(dims);
            scratch->DimCount = 1;
            scratch->Dimension = count >= 1 && count <= 0xFFFF ? u16(count) : 0;
        }
        if (const char* exp = Attr(e, kArrExp))
            scratch->ArrExp = static_cast<unsigned char>(ReadNumber(exp));
        scratch->DataType = FindUaAlias(type);
        if (!scratch->DataType) scratch->DataType = ImpliedUaAlias(type);
        if (!scratch->DataType) return false;
    }
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (IsNamed(c, kDisplayName)) {
            scratch->DisplayName = c->GetText();
            continue;
        }
        if (!IsNamed(c, kReferences)) continue;
        for (const TiXmlElement* r = c->FirstChildElement(Kw(kReference));
             r && scratch->RefCount < MaxReferences; r = r->NextSiblingElement(Kw(kReference))) {
            const char* kind = Attr(r, kReferenceType);
            if (!Is(kind, kHasComponent) && !Is(kind, kHasProperty) &&
                (variable || !Is(kind, kOrganizes)))
                continue;
            const char* target = r->GetText();
            if (!target) continue;
            // IsForward="true" says what a missing attribute says: a forward reference
            // (a child); any other value marks the reference to the parent.
            const char* forward = Attr(r, kIsForward);
            if (forward && !Is(forward, kTrue)) {
                scratch->ParentId = target;
                if (!variable && std::strcmp(target, "i=85") == 0) *top = true;
            } else {
                scratch->Refs[scratch->RefCount++] = target;
            }
        }
    }
    return true;
}

int CTagHandleOpcUa::LoadXml(const TiXmlDocument* doc) {
    if (!doc) return SetLoadError("no document");
    const TiXmlElement* root = doc->FirstChildElement(Kw(kUANodeSet));
    if (!root) return SetLoadError("not a NodeSet (no UANodeSet element)");
    const size_t aliasMark = m_AliasList.size();
    const size_t scratchBytes = offsetof(UaNode_, Refs) + MaxReferences * sizeof(const char*);
    UaNode_* scratch = nullptr;
    const wchar_t** names = nullptr;
    bool foldersFailed = false;
    try {
        EndLoad();
        m_Load = new OpcUaLoad(GetMaxLoadNodes());
        for (AliasInfo_* a : m_AliasList) {
            m_Load->aliasByName.emplace(a->Name, a);
            m_Load->aliasByNodeId[a->NodeId] = a;
        }
        scratch = static_cast<UaNode_*>(std::malloc(scratchBytes));
        if (!scratch) throw std::bad_alloc();

        // Data types with a built-in supertype; every other element is kept for later.
        std::vector<const TiXmlElement*> rest;
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (!IsNamed(e, kUADataType)) {
                rest.push_back(e);
                continue;
            }
            const char* nodeId = Attr(e, kNodeId);
            const char* name = nullptr;
            for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
                if (IsNamed(c, kDisplayName)) {
                    name = c->GetText();
                    continue;
                }
                if (!IsNamed(c, kReferences)) continue;
                for (const TiXmlElement* r = c->FirstChildElement(Kw(kReference)); r;
                     r = r->NextSiblingElement(Kw(kReference))) {
                    if (!Is(Attr(r, kReferenceType), kHasSubtype) ||
                        !Is(Attr(r, kIsForward), kFalse))
                        continue;
                    int code = NodeId2BaseType(r->GetText());
                    if (code != TAG_UNKNOWN && name)
                        AppendAlias(static_cast<unsigned char>(code), name, nodeId ? nodeId : "");
                }
            }
        }

        // Aliases: names for NodeIds, typed through built-in types or the records above.
        if (const TiXmlElement* aliases = root->FirstChildElement(Kw(kAliases))) {
            for (const TiXmlElement* a = aliases->FirstChildElement(Kw(kAlias)); a;
                 a = a->NextSiblingElement(Kw(kAlias))) {
                const char* name = Attr(a, kAlias);
                const char* nodeId = a->GetText();
                if (!name || !nodeId) continue;
                int code = NodeId2BaseType(nodeId);
                if (code == TAG_UNKNOWN) {
                    if (ToBaseType(name) != TAG_UNKNOWN) continue;
                    auto it = m_Load->aliasByNodeId.find(nodeId);
                    if (it != m_Load->aliasByNodeId.end()) code = it->second->Code;
                }
                AppendAlias(static_cast<unsigned char>(code), name, nodeId);
            }
        }

        // Objects and variables.
        std::vector<const UaNode_*> tops;
        for (const TiXmlElement* e : rest) {
            std::memset(scratch, 0, offsetof(UaNode_, Refs));
            bool top = false;
            if (!ReadUaNode(e, scratch, &top)) continue;
            size_t bytes = offsetof(UaNode_, Refs) +
                           (scratch->RefCount ? scratch->RefCount : 1) * sizeof(const char*);
            UaNode_* kept = static_cast<UaNode_*>(std::malloc(bytes));
            if (!kept) throw std::bad_alloc();
            std::memcpy(kept, scratch, bytes);
            try {
                m_NodeList.push_back(kept);
            } catch (...) {
                std::free(kept);
                throw;
            }
            m_Load->nodeById.emplace(kept->NodeId, kept);
            if (top) tops.push_back(kept);
        }
        std::free(scratch);
        scratch = nullptr;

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

        // From here on nothing throws: a node that cannot be added ends its top object.
        for (const UaNode_* top : tops)
            ExpandUaNode(top);
    } catch (const std::bad_alloc&) {
        std::free(scratch);
        std::free(const_cast<wchar_t**>(names));
        for (size_t i = aliasMark; i < m_AliasList.size(); ++i)
            FreeAlias(m_AliasList[i]);
        m_AliasList.resize(aliasMark);
        for (UaNode_* n : m_NodeList)
            std::free(n);
        m_NodeList.clear();
        EndLoad();
        return SetLoadError(foldersFailed ? "cannot make the Root and Objects nodes (tree cleared)"
                                          : "out of memory");
    }
    for (UaNode_* n : m_NodeList)
        std::free(n);
    m_NodeList.clear();
    EndLoad();
    SetLoadError("");
    return 1;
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
    struct Frame {
        CTagNode* tree;    // node the records are added under
        const UaNode_* ua; // record whose references are walked
        int next;          // next reference; -1 at the first frame before the top object
    };
    Frame stack[MaxWalkFrames];
    int depth = 0;
    stack[0] = {m_Objects, top, -1};
    while (depth >= 0) {
        Frame& f = stack[depth];
        UaNode_* n = nullptr;
        if (f.next < 0) {
            n = const_cast<UaNode_*>(top);
            f.next = 0;
            f.ua = nullptr; // the first frame adds the top object only
        } else {
            while (f.ua && !n && f.next < f.ua->RefCount)
                n = FindUaNode(f.ua->Refs[f.next++]);
        }
        if (!n) {
            --depth;
            continue;
        }

        // An expanded array hands its dimension and name to its element record.
        if (n->ArrExp == 1) {
            for (int i = 0; i < n->RefCount; ++i) {
                UaNode_* element = FindUaNode(n->Refs[i]);
                if (element && element->ArrExp == 2) {
                    element->DimCount = n->DimCount;
                    element->Dimension = n->Dimension;
                    element->DisplayName = n->DisplayName;
                    n->DimCount = 0;
                    n->Dimension = 0;
                    break;
                }
            }
        }
        // A node without a usable name is left out with everything below it.
        if (!Nameable(n->DisplayName)) continue;

        // Dotted names: each part before a '.' is a plain node (empty parts are skipped).
        CTagNode* parent = f.tree;
        const char* part = n->DisplayName;
        for (const char* dot = std::strchr(part, '.'); dot; dot = std::strchr(part, '.')) {
            if (dot > part) {
                parent = AddUaNode(parent, part, int(dot - part), nullptr, nullptr);
                if (!parent) return 0;
            }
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
        CTagNode* node = AddUaNode(parent, part, int(std::strlen(part)), &tag, nullptr);
        if (!node) return 0;
        ++(n->DataType ? m_VariableCount : m_ObjectCount);

        // Its references one level deeper, unless the walk is at its depth or this record
        // was already walked under this node (cycles and shared children).
        bool walk = false;
        try {
            walk = n->RefCount && depth + 1 < MaxWalkFrames &&
                   m_Load->expanded.insert({node, n}).second;
        } catch (const std::bad_alloc&) {
        }
        if (walk) stack[++depth] = {node, n, 0};
    }
    return 0;
}
