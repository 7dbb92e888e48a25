/*
 * Implements the base part of CTagHandle: building and tearing down the tree with its arena,
 * per-base-type tables, the element-type checks, and array size and offset arithmetic. Typed nodes
 * carry a TagInfo record reached through the node's handle. Most node queries go through
 * GetTagInfo and answer 0, null or TAG_NOTYPE when a node has none. The text forms of ConfirmType
 * parse a reference, find its path through the derived class's Search, then run the per-code check
 * on the node's base type. UpdateSize recounts the nodes and drops the search index, so it follows
 * any tree change made outside the class.
 */
#include "CTagHandle.h"

#include <cstdlib>
#include <new>

// One mask per base type code 0..32. GetTypeMask checks the bound, so index this table directly
// only with a code up to TAG_UNKNOWN. The array, struct, placeholder and no-type codes carry only
// TAGMASK_CONTAINER, and Unknown carries no bits.
const unsigned CTagHandle::DefaultMask[33] = {
    0x0001, 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0004, 0x0004, 0x0004, 0x0004, 0x0008,
    0x0008, 0x0010, 0x0010, 0x0020, 0x0020, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040,
    0x0040, 0x0080, 0x0080, 0x0010, 0x0104, 0x0104, 0x8000, 0x8000, 0x8000, 0x8000, 0x0000,
};

// Storage for the class-wide result buffers. Each holds BufRoom characters plus a terminator, and
// every handle writes into the same ones.
wchar_t CTagHandle::m_ResolveBufW[BufRoom + 1];
wchar_t CTagHandle::m_OffsetBufW[BufRoom + 1];
wchar_t CTagHandle::m_NameBufW[BufRoom + 1];
wchar_t CTagHandle::m_CommentBufW[BufRoom + 1];
wchar_t CTagHandle::m_TypeBufW[BufRoom + 1];
wchar_t CTagHandle::m_AddrBufW[BufRoom + 1];
char CTagHandle::m_ResolveBufM[BufRoom + 1];
char CTagHandle::m_OffsetBufM[BufRoom + 1];
char CTagHandle::m_NameBufM[BufRoom + 1];
char CTagHandle::m_TypeBufM[BufRoom + 1];

// Every member starts out null or zero before the arena is requested, so the destructor and Clear
// still work if either allocation fails.
CTagHandle::CTagHandle()
    : m_LeafMask(0), m_BranchMask(0), m_CodePage(0), m_Root(nullptr), m_TypeNames(nullptr),
      m_NodeCount(0), m_LeadingDot(0), m_DirectAddress(0), m_AddSize{0, 0}, m_Mem(nullptr),
      m_Index(nullptr) {
    m_Mem = CTagLib::FlatMemInit(ArenaBlockSize);
    // Without an arena the payloads come from the heap; without a root every query fails.
    m_Root = new (std::nothrow) CTagNode(m_Mem);
}

// The root is deleted only after Clear has emptied it. The arena is released after the nodes
// because their payloads may live in it.
CTagHandle::~CTagHandle() {
    CTagHandle::Clear();
    delete m_Root;
    m_Root = nullptr;
    CTagLib::FlatMemRelease(m_Mem);
    m_Mem = nullptr;
    InvalidateIndex();
}

// The index goes first because it refers to nodes about to be freed. The tree is emptied before
// the arena is cleared, and the root node itself stays for later loads. The type name table is
// released with free.
void CTagHandle::Clear() {
    InvalidateIndex();
    if (m_Root) m_Root->Clear();
    free(const_cast<wchar_t**>(m_TypeNames));
    m_TypeNames = nullptr;
    m_NodeCount = 0;
    if (m_Mem) CTagLib::FlatMemClear(m_Mem);
    m_LoadReport.Clear();
}

// ---- Base types ------------------------------------------------------------------------

unsigned CTagHandle::GetTypeMask(unsigned char code) {
    // code is unsigned char, so this single test keeps the index inside the 33 entries.
    return code <= TAG_UNKNOWN ? DefaultMask[code] : 0;
}

// Bits addressable with a bit suffix. For example, TAG_TIMER gives 16. Bit, Bool, the string,
// pointer, LTOD and LDT types and the container codes give 0.
int CTagHandle::GetBitRange(unsigned char code) {
    switch (code) {
    case TAG_BYTE:
    case TAG_SINT:
    case TAG_USINT:
        return 8;
    case TAG_WORD:
    case TAG_INT:
    case TAG_UINT:
    case TAG_TIMER:
    case TAG_COUNTER:
        return 16;
    case TAG_DWORD:
    case TAG_DINT:
    case TAG_UDINT:
    case TAG_REAL:
    case TAG_TIME:
    case TAG_TIMEOFDAY:
    case TAG_DATE:
    case TAG_DATEANDTIME:
        return 32;
    case TAG_LWORD:
    case TAG_LINT:
    case TAG_ULINT:
    case TAG_LREAL:
    case TAG_LTIME:
        return 64;
    default:
        return 0;
    }
}

CTagHandle::TagInfo* CTagHandle::GetTagInfo(CTagNode* node) {
    return node ? static_cast<TagInfo*>(node->GetHandle()) : nullptr;
}

int CTagHandle::GetBitRange(CTagNode* node) {
    const TagInfo* info = GetTagInfo(node);
    return info ? GetBitRange(info->BaseType) : 0;
}

int CTagHandle::GetBaseType(CTagNode* node) {
    const TagInfo* info = GetTagInfo(node);
    return info ? int(info->BaseType) : int(TAG_NOTYPE);
}

// The base class gives every type the same index.
int CTagHandle::GetTypeIndex(unsigned char) {
    return 0;
}

int CTagHandle::GetTypeIndex(CTagNode* node) {
    const TagInfo* info = GetTagInfo(node);
    return info ? GetTypeIndex(info->BaseType) : 0;
}

const char* CTagHandle::GetCommentTextM(CTagNode*) {
    return nullptr;
}

const wchar_t* CTagHandle::GetCommentText(CTagNode*) {
    return nullptr;
}

// ---- Validation --------------------------------------------------------------------------

namespace {
// The format value that ValidateDateTime treats as a date/time display.
const unsigned char FormatDateTime = 'e';

// Date/time group of a base type: 'A' all formats but date/time, 'B' all formats, 'C'
// date/time only, 0 none.
char DateTimeGroup(unsigned char code) {
    // 'A' holds codes 0..3, 6..9, 14, 15, 23, 24, 26 and 27. 'B' holds 4, 5 and 10..13. 'C' holds
    // 16..20. LTOD, LDT, Pointer and codes from 28 up fall to 0, so every format is refused for
    // them.
    if (code <= TAG_WORD || (code >= TAG_SINT && code <= TAG_UINT) || code == TAG_REAL ||
        code == TAG_LREAL || code == TAG_STRING || code == TAG_WSTRING || code == TAG_TIMER ||
        code == TAG_COUNTER)
        return 'A';
    if (code == TAG_DWORD || code == TAG_LWORD || (code >= TAG_DINT && code <= TAG_ULINT))
        return 'B';
    if (code >= TAG_LTIME && code <= TAG_DATEANDTIME) return 'C';
    return 0;
}

// Sets value to wanted; 1 when it already was.
int Keep(unsigned char& value, unsigned char wanted) {
    if (value == wanted) return 1;
    value = wanted;
    return 0;
}
} // namespace

int CTagHandle::ValidateDateTime(unsigned char code, unsigned char format) {
    switch (DateTimeGroup(code)) {
    case 'A':
        return format != FormatDateTime;
    case 'B':
        return 1;
    case 'C':
        return format == FormatDateTime;
    default:
        return 0;
    }
}

int CTagHandle::ValidateDateTime(CTagNode* node, unsigned char format) {
    const TagInfo* info = GetTagInfo(node);
    return info ? ValidateDateTime(info->BaseType, format) : 0;
}

// Format 0 means a bit element. Bit and Bool fit only as a bit element without a bit number, and
// strings only as a non-bit element. Other types need a bit number exactly when the element is a
// bit element. For example, Int with format 0 and bit 3 gives 1, and with bit -1 gives 0.
int CTagHandle::ValidateType(unsigned char code, unsigned char format, int bit, int checkDateTime) {
    if (checkDateTime && !ValidateDateTime(code, format)) return 0;
    const bool bitElement = format == 0;
    const bool hasBit = bit >= 0;
    if (code == TAG_BIT || code == TAG_BOOL) return bitElement && !hasBit;
    if (code == TAG_STRING || code == TAG_WSTRING) return !bitElement;
    return bitElement ? hasBit : !hasBit;
}

// A nonzero length forces the per-type length and format and returns 0 whenever something changed,
// so the caller reads the corrected values. For example, Real with length 2 and format 1 gets
// format 5 and the result 0.
int CTagHandle::ConfirmType(unsigned char code, unsigned char& length, unsigned char& format,
                            int bit) {
    const bool hasBit = bit >= 0;
    if (length == 0) return code <= TAG_BOOL ? !hasBit : hasBit;
    switch (code) {
    case TAG_BYTE:
        return Keep(length, 1) & Keep(format, 3);
    case TAG_REAL:
        return Keep(length, 2) & Keep(format, 5);
    case TAG_LREAL:
        return Keep(length, 6) & Keep(format, 5);
    case TAG_STRING:
        // Format 254 is accepted with any length. Any other format rewrites both length and
        // format.
        if (format == 254) return 1;
        length = 255;
        format = 254;
        return 0;
    case TAG_DWORD:
        return Keep(length, 2);
    case TAG_LWORD:
        return Keep(length, 6);
    case TAG_WORD: {
        int ok = Keep(length, 1);
        if (format == 5) {
            format = 2;
            return 0;
        }
        return ok;
    }
    case TAG_SINT:
    case TAG_INT:
    case TAG_DINT:
    case TAG_LINT: {
        // Length is 1 for SInt and Int, 2 for DInt and 6 for LInt. Formats 5, 2 and 0 become 1.
        int ok = Keep(length, code == TAG_DINT ? 2 : code == TAG_LINT ? 6 : 1);
        if (format == 5 || format == 2 || format == 0) {
            format = 1;
            ok = 0;
        }
        return ok;
    }
    case TAG_USINT:
    case TAG_UINT:
    case TAG_TIMER:
    case TAG_COUNTER:
    case TAG_UDINT:
    case TAG_ULINT: {
        // Length is 2 for UDInt, 6 for ULInt and 1 for the rest. Formats 5, 1 and 6 become 2.
        int ok = Keep(length, code == TAG_UDINT ? 2 : code == TAG_ULINT ? 6 : 1);
        if (format == 5 || format == 1 || format == 6) {
            format = 2;
            ok = 0;
        }
        return ok;
    }
    default: // below 2, above 27, and the date/time, WString and pointer types
        return 1;
    }
}

CTagNode* CTagHandle::ConfirmType(const wchar_t* tag, unsigned char& length,
                                  unsigned char& format) {
    if (!tag) return nullptr;
    int nameLen = 0, bit = -1;
    const wchar_t* path = CTagLib::ParseTagAddressBuf(tag, nullptr, &nameLen, &bit);
    if (!path) return nullptr;
    // setDims 0 leaves the subscripts stored in the nodes unchanged. The corrections written to
    // length and format remain even when null is returned.
    CTagNode* node = Search(path, nameLen, 0, L'.');
    if (!node) return nullptr;
    return ConfirmType(static_cast<unsigned char>(GetBaseType(node)), length, format, bit) > 0
               ? node
               : nullptr;
}

CTagNode* CTagHandle::ConfirmType(const char* tag, unsigned char& length, unsigned char& format) {
    return ConfirmType(0, tag, length, format);
}

CTagNode* CTagHandle::ConfirmType(int utf8, const char* tag, unsigned char& length,
                                  unsigned char& format) {
    wchar_t wide[BufRoom + 1];
    // utf8 selects code page 65001; otherwise code page 0 is used. A failed conversion gives null.
    if (!tag || !CTagLib::Multi2W(tag, utf8 ? 65001 : 0, wide, BufRoom)) return nullptr;
    return ConfirmType(wide, length, format);
}

int CTagHandle::IsAccessible(CTagNode* node) {
    // Nodes with children and folders whose mask has only high bits, such as 0x8000, are not
    // accessible.
    if (!node || node->GetChild()) return 0;
    return (node->GetMask() & 0xFF) != 0;
}

// ---- Sizes and offsets -------------------------------------------------------------------

unsigned CTagHandle::GetNodeSize(CTagNode* node) {
    // The record's Size covers all elements, so it is divided by the element count. For example,
    // Size 40 with bounds 0..9 gives 4.
    const TagInfo* info = GetTagInfo(node);
    if (!info) return 0;
    u16 upper[3] = {0, 0, 0}, lower[3] = {0, 0, 0};
    int count = node->GetDimension(nullptr, upper, lower);
    if (count < 1) return info->Size;
    unsigned long long elements = 1;
    for (int i = 0; i < count && i < 3; ++i) {
        int extent = int(upper[i]) - int(lower[i]) + 1;
        elements *= extent > 0 ? unsigned(extent) : 0u;
    }
    // Bounds that give no element leave the whole size as the element size.
    return elements ? unsigned(info->Size / elements) : info->Size;
}

unsigned CTagHandle::GetNodeOffset(CTagNode* node) {
    const TagInfo* info = GetTagInfo(node);
    return info ? info->Offset : 0;
}

int CTagHandle::EvalOffset(CTagNode* node, int* offset, int* count) {
    if (!node) return -1;
    u16 index[3] = {0, 0, 0}, upper[3] = {0, 0, 0}, lower[3] = {0, 0, 0};
    // Elements are laid out row-major, with the last subscript varying fastest. For example,
    // bounds [0..2][0..3] and index [1,2] give extents 3 and 4, position (0+1)*4 = 4 and then
    // (4+2)*1 = 6, and a count of 12. A result below 1 is returned unchanged, and nothing is
    // written.
    int n = node->GetDimension(index, upper, lower);
    if (n < 1) return n;
    if (n > 3) n = 3;
    u16 extent[4] = {1, 1, 1, 1};
    for (int i = 0; i < n; ++i)
        extent[i] = u16(upper[i] - lower[i] + 1);
    unsigned elements = 1, position = 0;
    for (int i = 0; i < n; ++i) {
        elements *= extent[i];
        position = (position + unsigned(index[i] - lower[i])) * extent[i + 1];
    }
    if (count) *count = int(elements);
    if (offset) *offset = int(position);
    return n;
}

unsigned CTagHandle::UpdateSize() {
    InvalidateIndex();
    if (!m_Root) return m_NodeCount;
    // Every top-level node with everything below it: arrays sized by this count hold
    // whatever a walk reports (the walk counts nodes without payload too). Only a root
    // that is still empty counts as nothing.
    unsigned count = 0;
    // m_Root is the first top-level node. The rest are reached through GetNext.
    for (CTagNode* top = m_Root; top; top = top->GetNext())
        count += 1 + unsigned(top->ChildSize());
    if (count == 1 && !m_Root->GetNodeData()) count = 0;
    m_NodeCount = count;
    return m_NodeCount;
}

unsigned CTagHandle::AddSize(bool which) const {
    // which chooses slot 1, otherwise slot 0.
    return m_AddSize[which ? 1 : 0];
}

void CTagHandle::SetAddSize(unsigned value, bool which) {
    m_AddSize[which ? 1 : 0] = value;
}
