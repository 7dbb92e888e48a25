// Feeds arbitrary bytes to the OPC UA NodeSet loader (twice, so that the second load
// merges into the first), then asks the tree what the host would: paths, lookups and
// runtime node identifiers; a copy of the handle must answer the same.
#include "CTagHandleOpcUa.h"
#include "OpcUaQuestions.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few references can fan out into many paths; keep single runs short.
    CTagHandleOpcUa::SetMaxLoadNodes(50000);
    CTagHandleOpcUa handle;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<char> buf(data, data + size);
        buf.push_back(0); // a terminator, as hosts often pass one
        if (handle.LoadBuffer(long(size), buf.data()) != 1) return 0;
    }
    AskOpcUa(handle);
    CTagHandleOpcUa copy(handle);
    handle.Clear();
    AskOpcUa(copy);
    return 0;
}
