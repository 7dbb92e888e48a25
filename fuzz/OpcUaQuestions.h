#pragma once

#include "CTagHandleOpcUa.h"

#include <vector>

// Asks a loaded OPC UA tree what a host would, for its first nodes: node identifiers (in
// the class-wide buffer and in a small one), type and address texts, accessibility, and
// the node found again by its full name, by search and by reference.
inline void AskOpcUa(CTagHandleOpcUa& handle) {
    handle.UpdateSize();
    std::vector<CTagNode*> nodes;
    handle.GetAllNodes(&nodes);
    char out[300];
    for (size_t i = 0; i < nodes.size() && i < 64; ++i) {
        CTagNode* n = nodes[i];
        int len = 0;
        handle.ResolveAddress(n, nullptr, 0, &len, nullptr);
        handle.ResolveAddress(n, out, 12, &len, nullptr);
        handle.IsAccessible(n);
        handle.GetTypeText(n);
        handle.GetAddrText(n);
        const wchar_t* path = handle.GetResolvedText(n, 1, nullptr, nullptr, 0, 0, 0);
        if (!path) continue;
        CTagNode* found = handle.Search(path, 0, 1, L'.');
        if (found) handle.ResolveAddress(found, out, 0, &len, nullptr);
        handle.LookupTagAddress(path, nullptr, nullptr, 1);
    }
}
