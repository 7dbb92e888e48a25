#pragma once

// The node limit of the fuzz targets that load whole sources: small enough that a few
// bytes whose types nest into millions of members are refused quickly.

#include "CTagHandleCodesys.h"
#include "CTagHandleOpcUa.h"

// Sets the limit of both loaders once.
inline void LimitLoadNodes() {
    static const bool limited = [] {
        CTagHandleCodesys::SetMaxLoadNodes(20000);
        CTagHandleOpcUa::SetMaxLoadNodes(20000);
        return true;
    }();
    (void)limited;
}
