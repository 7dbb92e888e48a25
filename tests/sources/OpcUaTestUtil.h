#pragma once

// Helpers shared by the OPC UA loader tests and fuzz targets: loading from text and
// printing a tree and a load report.

#include "CTagHandleOpcUa.h"
#include "TreeDump.h"

#include <string>
#include <vector>

namespace opcuatest {

// Loads text through LoadBuffer (a copy with one spare byte).
inline int Load(CTagHandleOpcUa& h, const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return h.LoadBuffer(long(text.size()), buf.data());
}

// One line per node, indented by depth: name[lower..upper] mask, and for nodes with a
// record base type, type text, address and array expansion value.
inline void DumpNode(CTagHandleOpcUa& h, CTagNode* n, int depth, std::string& out) {
    treedump::DumpNodes(n, depth, out, [&h](CTagNode* node, std::string& line) {
        if (CTagHandle::TagInfo* t = CTagHandle::GetTagInfo(node)) {
            line += " b" + std::to_string(t->BaseType) + " '" + treedump::Utf8(t->TypeText) + "'";
            if (t->AddrText) line += std::string(" @") + t->AddrText;
            if (h.GetArrExp(node)) line += " e" + std::to_string(h.GetArrExp(node));
        }
    });
}

inline std::string Dump(CTagHandleOpcUa& h) {
    std::string out;
    if (h.GetRoot() && h.GetRoot()->GetNodeData()) DumpNode(h, h.GetRoot(), 0, out);
    return out;
}

// One line per report entry: "id kind count: example@line:column ..." (places: false
// leaves out the "@line:column").
inline std::string ReportText(const LoadReport& r, bool places = true) {
    std::string out;
    for (const LoadReport::Entry& e : r.Entries()) {
        out += std::string(e.reason->id) + " " + LoadReport::KindName(e.reason->kind) + " " +
               std::to_string(e.count) + ":";
        for (const LoadReport::Example& x : e.examples) {
            out += " " + x.name;
            if (places) out += "@" + std::to_string(x.line) + ":" + std::to_string(x.column);
        }
        out += "\n";
    }
    return out;
}

} // namespace opcuatest
