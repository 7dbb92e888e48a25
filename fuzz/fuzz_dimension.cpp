// Subscript lists of both widths, with and without an explicit length.
#include "CTagLib.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int maxDims = data[0] % 5; // 0..4: also the caller's array size below
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::wstring wide(text.begin(), text.end());
    const int len = static_cast<int>(text.size());
    for (int withLength = 0; withLength < 2; ++withLength) {
        int nameLen = -1;
        u16 first[4], second[4], third[4];
        int r = CTagLib::CheckDimensionM(withLength ? len : 0, text.c_str(), maxDims, &nameLen,
                                         first, second, third);
        int w = CTagLib::CheckDimension(withLength ? len : 0, wide.c_str(), maxDims, &nameLen,
                                        first, second, third);
        if (r < -3 || r > 3 || w < -3 || w > 3 || r > maxDims || w > maxDims) __builtin_trap();
        // Missing arrays are replaced by scratch space.
        CTagLib::CheckDimensionM(withLength ? len : 0, text.c_str(), maxDims, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    return 0;
}
