// Feeds arbitrary bytes to the CODESYS symbol configuration loader, then asks the loaded
// tree a few questions (lookups, addresses, comments) the way the host would.
#include "CTagHandleCodesys.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CTagHandleCodesys handle;
    // Small inputs can declare types that expand into millions of nodes; the default
    // limit is right for users but would make single runs slow under the sanitizers.
    CTagHandleCodesys::SetMaxLoadNodes(50000);
    std::vector<char> buf(data, data + size);
    buf.push_back('\0'); // the one spare byte LoadBuffer may write
    int direct = size > 0 ? data[0] & 1 : 0;
    if (handle.LoadBuffer(long(size), buf.data(), direct) != 1) return 0;

    std::vector<CTagNode*> nodes;
    handle.GetAllNodes(&nodes);
    char out[300];
    for (size_t i = 0; i < nodes.size() && i < 64; ++i) {
        CTagNode* n = nodes[i];
        CTagDefinition::OffsetInfo info;
        int len = 0;
        handle.ResolveAddress(n, nullptr, 0, &len, &info);
        handle.ResolveAddress(n, out, 8, &len, nullptr);
        handle.GetCommentText(n);
        handle.GetTypeText(n);
        const wchar_t* path = handle.GetResolvedText(n, 1, nullptr, nullptr, 0, 0, 0);
        if (path) handle.Search(path, 0, 1, L'.');
        handle.GetTypeIndex(n);
    }
    handle.LookupTagAddress(1, "Application.PLC_PRG.motor.speed", nullptr, nullptr, 1);
    return 0;
}
