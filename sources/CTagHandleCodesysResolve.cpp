#include "CTagHandleCodesys.h"

#include <cstdlib>
#include <cstring>

// ---- Runtime addresses -----------------------------------------------------------------

const char* CTagHandleCodesys::ResolveAddress(CTagNode* node, char* out, int room, int* outLen,
                                              CTagDefinition::OffsetInfo* info) {
    if (!m_DirectAddr) return CTagHandle::ResolveAddress(node, out, room, outLen, info);
    if (!node) return nullptr;

    // Up to the variable that carries the address, summing the byte offsets of the way:
    // each node's offset in its parent plus, for arrays, the selected element's start.
    const char* addr = nullptr;
    unsigned bytes = 0;
    for (CTagNode* n = node; n && !addr; n = n->GetParent()) {
        TagInfo* ti = GetTagInfo(n);
        if (!ti) continue;
        bytes += ti->Offset;
        // The element count and number are 32-bit unsigned values (a count of 2^31 or more
        // arrives as a negative int).
        int element = 0, count = 0;
        if (ti->BaseType > TAG_BOOL && EvalOffset(n, &element, &count) > 0 && count != 0)
            bytes += ti->Size / unsigned(count) * unsigned(element);
        addr = ti->AddrText;
    }
    if (!addr) return nullptr;

    if (info) {
        // Bit and boolean arrays are addressed as 128 bits per 16 bytes.
        unsigned bit = 0;
        TagInfo* ti = GetTagInfo(node);
        int element = 0, count = 0;
        if (ti && ti->BaseType <= TAG_BOOL && EvalOffset(node, &element, &count) > 0)
            bit = unsigned(element);
        info->BitOffset = int(bit & 127);
        info->ByteOffset = int(bit / 128 * 16 + bytes);
    }
    size_t len = std::strlen(addr);
    if (outLen) *outLen = int(len + 1);
    if (!out) return addr;
    size_t max = size_t(room < 1 ? BufRoom : room);
    if (len > max) len = max;
    std::memcpy(out, addr, len);
    out[len] = '\0';
    return out;
}

int CTagHandleCodesys::GetTypeIndex(unsigned char code) {
    static const unsigned char index[28] = {
        1,  1, 2,  21, 6,  11, 13, 20, 7, 18, 5,  17, 8,  19,
        12, 9, 10, 15, 16, 3,  4,  0,  0, 14, 22, 0,  18, 18,
    };
    return code < sizeof(index) ? index[code] : 0;
}

void CTagHandleCodesys::SetMemSize(unsigned char kind) {
    m_BranchMask = 0x0400;
    m_LeafMask = 0x8400;
    switch (kind) {
    case 0:
        m_LeafMask = 0x85C0;
        break;
    case 1:
        m_LeafMask = 0x8441;
        break;
    case 101:
        m_LeafMask = 0x84A7;
        break;
    case 255:
        break;
    default:
        m_LeafMask = 0x8401;
        break;
    }
}

// ---- Clearing and search ---------------------------------------------------------------

void CTagHandleCodesys::Clear() {
    const char** texts[] = {&m_ProjName, &m_AppName, &m_DevName, &m_DevType};
    for (const char** t : texts) {
        std::free(const_cast<char*>(*t));
        *t = nullptr;
    }
    CTagHandle::Clear();
}

CTagNode* CTagHandleCodesys::Search(const wchar_t* text, int len, int setDims, wchar_t) {
    return SearchPath(text, len, setDims);
}
