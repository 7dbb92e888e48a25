#pragma once

// Prints a tag tree as text, one line per node, so tests compare whole trees at once.

#include "CTagLib.h"
#include "CTagNode.h"

#include <cstdio>
#include <functional>
#include <string>

namespace treedump {

inline std::string Utf8(const wchar_t* w) {
    if (!w) return "(null)";
    const char* s = CTagLib::W2Utf8(w, nullptr, 1000);
    return s ? s : "(unconvertible)";
}

// Appends n and its following siblings with their subtrees, indented two spaces a level:
// name[lower..upper,...] and the mask in hex, then what details writes for the node.
inline void DumpNodes(CTagNode* n, int depth, std::string& out,
                      const std::function<void(CTagNode*, std::string&)>& details) {
    for (; n; n = n->GetNext()) {
        out += std::string(size_t(depth) * 2, ' ') + Utf8(n->GetNameTextRef());
        u16 index[3], upper[3], lower[3];
        int dims = n->GetDimension(index, upper, lower);
        for (int i = 0; i < dims; ++i)
            out += (i ? "," : "[") + std::to_string(lower[i]) + ".." + std::to_string(upper[i]) +
                   (i + 1 == dims ? "]" : "");
        char mask[16];
        std::snprintf(mask, sizeof mask, " %04X", n->GetMask());
        out += mask;
        details(n, out);
        out += "\n";
        DumpNodes(n->GetChild(), depth + 1, out, details);
    }
}

} // namespace treedump
