#pragma once

// The benchmark plant: a test handle shaped like a large PLC program.
//
// `programs` top-level folders Prg0.., each with `siblings` variables. Every 100th
// variable is a structure st<i> holding arr[0..9] of a structure {x : DInt, y : Real,
// sub {a, b : Bool}}; the others are v<i> : Int. With 10 programs of 10,000 siblings the
// tree holds 106,000 nodes; with 100 siblings 1,060.

#include "TreeBuilder.h"

#include <memory>
#include <string>

namespace benchplant {

inline std::unique_ptr<testsupport::TestHandle> BuildPlant(int siblings, int programs = 10) {
    using testsupport::AddTag;
    auto h = std::make_unique<testsupport::TestHandle>();
    h->m_CodePage = 65001;
    const u16 lower[1] = {0}, upper[1] = {9};
    CTagNode* lastProgram = nullptr;
    for (int p = 0; p < programs; ++p) {
        CTagNode* prg = AddTag(*h, nullptr, L"Prg" + std::to_wstring(p), -1, 0, nullptr, nullptr, 0,
                               0, lastProgram);
        lastProgram = prg;
        CTagNode* last = nullptr;
        for (int v = 0; v < siblings; ++v) {
            if (v % 100 == 0) {
                CTagNode* st = AddTag(*h, prg, L"st" + std::to_wstring(v), TAG_STRUCT, 0, nullptr,
                                      nullptr, 0, 0, last);
                CTagNode* arr = AddTag(*h, st, L"arr", TAG_STRUCT, 1, lower, upper);
                AddTag(*h, arr, L"x", TAG_DINT);
                AddTag(*h, arr, L"y", TAG_REAL);
                CTagNode* sub = AddTag(*h, arr, L"sub", TAG_STRUCT);
                AddTag(*h, sub, L"a", TAG_BOOL);
                AddTag(*h, sub, L"b", TAG_BOOL);
                last = st;
            } else {
                last = AddTag(*h, prg, L"v" + std::to_wstring(v), TAG_INT, 0, nullptr, nullptr, 0,
                              0, last);
            }
        }
    }
    h->UpdateSize();
    return h;
}

} // namespace benchplant
