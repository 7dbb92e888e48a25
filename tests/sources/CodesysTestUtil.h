#pragma once

// Helpers shared by the CODESYS loader tests: loading from text and printing a tree.

#include "CTagHandleCodesys.h"
#include "TreeDump.h"

#include <string>
#include <vector>

namespace codesystest {

// Loads text through LoadBuffer (a copy with the one spare byte it may write).
inline int Load(CTagHandleCodesys& h, const std::string& text, int directAddress = 0) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return h.LoadBuffer(long(text.size()), buf.data(), directAddress);
}

using treedump::Utf8;

// One line per node, indented by depth: name[lower..upper,...] mask, and for typed
// nodes base type, size, offset, type text, address and comment.
inline void DumpNode(CTagHandleCodesys&, CTagNode* n, int depth, std::string& out) {
    treedump::DumpNodes(n, depth, out, [](CTagNode* node, std::string& line) {
        if (CTagHandle::TagInfo* t = CTagHandle::GetTagInfo(node)) {
            line += " b" + std::to_string(t->BaseType) + " s" + std::to_string(t->Size) + " o" +
                    std::to_string(t->Offset) + " '" + Utf8(t->TypeText) + "'";
            if (t->AddrText) line += std::string(" @") + t->AddrText;
            if (t->Comment) line += std::string(" #") + t->Comment;
        }
    });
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
