// Feeds arbitrary bytes to the OPC UA NodeSet loader (twice, so that the second load
// merges into the first), then asks the tree what the host would: paths, lookups and
// runtime node identifiers; a copy of the handle must answer the same.
#include "CTagHandleOpcUa.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Ask(CTagHandleOpcUa& handle) {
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
        if (path) {
            CTagNode* found = handle.Search(path, 0, 1, L'.');
            if (found) handle.ResolveAddress(found, out, 0, &len, nullptr);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few references can fan out into many paths; keep single runs short.
    CTagHandleOpcUa::SetMaxLoadNodes(50000);
    CTagHandleOpcUa handle;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<char> buf(data, data + size);
        buf.push_back('\0'); // the one spare byte LoadBuffer may write
        if (handle.LoadBuffer(long(size), buf.data()) != 1) return 0;
    }
    Ask(handle);
    CTagHandleOpcUa copy(handle);
    handle.Clear();
    Ask(copy);
    return 0;
}
