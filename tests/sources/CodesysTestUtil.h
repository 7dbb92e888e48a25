#pragma once

// Helpers shared by the CODESYS loader tests: loading from text and printing a tree.

#include "CTagHandleCodesys.h"

#include <string>
#include <vector>

namespace codesystest {

// Loads text through LoadBuffer (a copy with the one spare byte it may write).
inline int Load(CTagHandleCodesys& h, const std::string& text, int directAddress = 0) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return h.LoadBuffer(long(text.size()), buf.data(), directAddress);
}

inline std::string Utf8(const wchar_t* w) {
    if (!w) return "(null)";
    const char* s = CTagLib::W2Utf8(w, nullptr, 1000);
    return s ? s : "(unconvertible)";
}

// One line per node, indented by depth: name[lower..upper,...] mask, and for typed
// nodes base type, size, offset, type text, address and comment.
inline void DumpNode(CTagHandleCodesys& h, CTagNode* n, int depth, std::string& out) {
    for (; n; n = n->GetNext()) {
        out += std::string(size_t(depth) * 2, ' ') + Utf8(n->GetNameTextRef());
        u16 index[3], upper[3], lower[3];
        int dims = n->GetDimension(index, upper, lower);
        for (int i = 0; i < dims; ++i)
            out += (i ? "," : "[") + std::to_string(lower[i]) + ".." + std::to_string(upper[i]) +
                   (i + 1 == dims ? "]" : "");
        char mask[16];
        snprintf(mask, sizeof mask, " %04X", n->GetMask());
        out += mask;
        if (CTagHandle::TagInfo* t = CTagHandle::GetTagInfo(n)) {
            out += " b" + std::to_string(t->BaseType) + " s" + std::to_string(t->Size) + " o" +
                   std::to_string(t->Offset) + " '" + Utf8(t->TypeText) + "'";
            if (t->AddrText) out += std::string(" @") + t->AddrText;
            if (t->Comment) out += std::string(" #") + t->Comment;
        }
        out += "\n";
        DumpNode(h, n->GetChild(), depth + 1, out);
    }
}

inline std::string Dump(CTagHandleCodesys& h) {
    std::string out;
    if (h.GetRoot() && h.GetRoot()->GetNodeData()) DumpNode(h, h.GetRoot(), 0, out);
    return out;
}

// A symbol configuration around the given type list and node list bodies.
inline std::string Config(const std::string& types, const std::string& nodes) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Symbolconfiguration><Header>"
           "<ProjectInfo name=\"P\" /></Header>\n<TypeList>" +
           types + "</TypeList>\n<NodeList>" + nodes + "</NodeList></Symbolconfiguration>\n";
}

} // namespace codesystest
