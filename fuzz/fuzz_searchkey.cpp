// Search paths: ParseSearchKey with several separators, flags and lengths. Every key
// must lie inside the input and carry sane fields.
#include "CTagNode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // first byte: flags; the rest is the text, one byte per character
    int flags = data[0];
    std::vector<wchar_t> text(data + 1, data + size);
    text.push_back(0);
    int textLen = int(text.size()) - 1;
    for (wchar_t separator : {L'.', L'/', L' ', L'@', wchar_t(0), L'['}) {
        for (int len : {0, textLen, 3}) {
            CTagDefinition::KeyInfo* keys =
                CTagNode::ParseSearchKey(text.data(), len, flags & 1, flags & 2, separator);
            if (keys) {
                if (keys->Count < 0 || keys->Count > CTagDefinition::MaxKeys) abort();
                for (int i = 0; i < keys->Count; ++i) {
                    const CTagDefinition::KeyEntry& e = keys->Key[i];
                    if (e.Mode < 1 || e.Mode > 8 || e.Text[e.Length] != 0) abort();
                    if (e.DimCount > 3 || e.Length > textLen + 1) abort();
                }
            }
            free(keys);
        }
    }
    return 0;
}
