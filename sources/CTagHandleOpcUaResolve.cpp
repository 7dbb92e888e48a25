#include "CTagHandleOpcUa.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int kTextRoom = CTagHandle::BufRoom; // address texts never grow past this

// Appends n bytes of text to buf (len bytes used, room bytes at most); false when they
// do not fit.
bool Append(char* buf, int& len, int room, const char* text, size_t n) {
    if (n > size_t(room - len)) return false;
    std::memcpy(buf + len, text, n);
    len += int(n);
    return true;
}

// "[i]" of the node's first current subscript appended to buf; true when the node has
// no dimension (nothing to append), false when it does not fit.
bool AppendSubscript(CTagNode* node, char* buf, int& len, int room) {
    u16 index[3] = {0, 0, 0};
    if (CTagHandle::GetDimension(node, index, nullptr, nullptr) < 1) return true;
    int n = CTagLib::PrintSubscriptM(buf + len, room - len, index[0], 1);
    if (n < 0) return false;
    len += n;
    return true;
}

// The decimal numbers in brackets of a text, in order.
std::vector<unsigned long> SubscriptNumbers(const char* text) {
    std::vector<unsigned long> numbers;
    for (const char* p = std::strchr(text, '['); p; p = std::strchr(p + 1, '[')) {
        const char* q = p + 1;
        unsigned long v = 0;
        while (*q >= '0' && *q <= '9' && v < 100000)
            v = v * 10 + unsigned(*q++ - '0');
        if (q > p + 1 && *q == ']') numbers.push_back(v);
    }
    return numbers;
}

} // namespace

// ---- Runtime node identifiers ----------------------------------------------------------

unsigned char CTagHandleOpcUa::GetArrExp(CTagNode* node) {
    TagInfo* info = GetTagInfo(node);
    // The record's sixth field holds the value in its first byte instead of a comment.
    return info ? *reinterpret_cast<const unsigned char*>(&info->Comment) : 0;
}

void CTagHandleOpcUa::GetRealTextAddr(CTagNode* node, char* buf, int&) {
    if (!node || !buf) return;
    // The chain of ancestors that are handled before the node, top first: it stops at a
    // node without record or without parent.
    std::vector<CTagNode*> chain;
    for (CTagNode* n = node; n && GetTagInfo(n) && n->GetParent(); n = n->GetParent())
        chain.push_back(n);
    char text[kTextRoom + 1];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CTagNode* n = *it;
        const TagInfo* info = GetTagInfo(n);
        int len = 0;
        if (GetArrExp(n) == 2) {
            // An element of an expanded array: the array's text with the element's subscript.
            const char* base = buf;
            if (!*buf) {
                const TagInfo* parent = GetTagInfo(n->GetParent());
                base = parent && parent->AddrText ? parent->AddrText : "";
            }
            if (!Append(text, len, kTextRoom, base, std::strlen(base)) ||
                !AppendSubscript(n, text, len, kTextRoom))
                continue;
        } else {
            if (!*buf || !info->AddrText) continue;
            // Below an element: the node's own text with its subscripts replaced by the
            // element numbers of the text so far, in order (the rest stay as they are).
            std::vector<unsigned long> numbers = SubscriptNumbers(buf);
            size_t next = 0;
            bool fits = true;
            for (const char* p = info->AddrText; *p && fits;) {
                const char* q = p + 1;
                while (*p == '[' && *q >= '0' && *q <= '9')
                    ++q;
                if (*p == '[' && q > p + 1 && *q == ']' && next < numbers.size()) {
                    char number[24];
                    int n = std::snprintf(number, sizeof number, "[%lu]", numbers[next++]);
                    fits = Append(text, len, kTextRoom, number, size_t(n));
                    p = q + 1;
                } else {
                    fits = Append(text, len, kTextRoom, p, 1);
                    ++p;
                }
            }
            if (!fits) continue;
        }
        text[len] = '\0';
        std::memcpy(buf, text, size_t(len) + 1);
    }
}

const char* CTagHandleOpcUa::ResolveAddress(CTagNode* node, char* out, int room, int* outLen,
                                            CTagDefinition::OffsetInfo*) {
    if (room < 1 || (!out && room > BufRoom)) room = BufRoom;
    if (room < 10) return nullptr;
    if (!out) out = m_ResolveBufM;
    const TagInfo* info = GetTagInfo(node);
    if (!info) return nullptr;

    char real[kTextRoom + 1] = "";
    int unused = 0;
    GetRealTextAddr(node, real, unused);
    const char* source = *real ? real : info->AddrText;
    if (!source) return nullptr;

    // NodeId text "ns=<index>;<letter>=<identifier>" (or without namespace, index 0)
    // becomes "<index>:<letter>:<identifier>", written into out (room + 1 bytes).
    int len = 0;
    const char* rest = source;
    if (std::strncmp(source, "ns=", 3) == 0) {
        const char* semicolon = std::strchr(source + 3, ';');
        if (!semicolon || !Append(out, len, room, source + 3, size_t(semicolon - (source + 3))))
            return nullptr;
        rest = semicolon + 1;
    } else if (!Append(out, len, room, "0", 1)) {
        return nullptr;
    }
    const char* equals = std::strchr(rest, '=');
    if (!equals || equals == rest) return nullptr;
    const char kind[3] = {':', equals[-1], ':'};
    if (!Append(out, len, room, kind, 3)) return nullptr;
    size_t idLen = std::strlen(equals + 1);
    if (idLen >= size_t(room - len)) return nullptr;
    Append(out, len, room, equals + 1, idLen);
    if (GetArrExp(node) != 2 && !AppendSubscript(node, out, len, room)) return nullptr;
    out[len] = '\0';
    if (outLen) *outLen = len;
    return out;
}

// ---- Types, masks and search -----------------------------------------------------------

int CTagHandleOpcUa::GetTypeIndex(unsigned char code) {
    static const unsigned char index[24] = {
        0, 1, 2, 0, 0, 0, 13, 0, 7, 18, 5, 17, 8, 19, 12, 9, 0, 0, 0, 0, 0, 0, 0, 14,
    };
    return code < sizeof(index) ? index[code] : 0;
}

void CTagHandleOpcUa::SetMemSize(unsigned char kind) {
    m_BranchMask = 0x2400;
    m_LeafMask = 0x8400;
    switch (kind) {
    case 0:
        m_LeafMask = 0xA4C0;
        break;
    case 1:
        m_LeafMask = 0xA441;
        break;
    case 101:
        m_LeafMask = 0xA4A7;
        break;
    case 255:
        m_LeafMask = 0x8000;
        m_BranchMask = 0x2000;
        break;
    default:
        m_LeafMask = 0xA401;
        break;
    }
}

int CTagHandleOpcUa::IsAccessible(CTagNode* node) {
    if (!node || GetArrExp(node) == 1) return 0;
    return (node->GetMask() & 0xFF) != 0 ? 1 : 0;
}

CTagNode* CTagHandleOpcUa::Search(const wchar_t* text, int len, int setDims, wchar_t) {
    return SearchPath(text, len, setDims);
}
