// Filter texts: ParseFilterKey with every flag combination and with the default and an
// explicit length; each key found must be a substring of the input and must be found
// again by the substring tests.
#include "CTagNode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The input as wide text: two bytes per character, so any code unit can appear.
std::vector<wchar_t> Widen(const uint8_t* data, size_t size) {
    std::vector<wchar_t> text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(wchar_t(data[i] | (data[i + 1] << 8)));
    text.push_back(0);
    return text;
}

void CheckKeys(const CTagDefinition::KeyInfo* keys, const std::vector<wchar_t>& text) {
    if (!keys) return;
    if (keys->Count < 0 || keys->Count > CTagDefinition::MaxKeys) abort();
    int textLen = int(text.size()) - 1;
    for (int i = 0; i < keys->Count; ++i) {
        const CTagDefinition::KeyEntry& e = keys->Key[i];
        if (e.Mode < 1 || e.Mode > 8 || e.DimCount > 3) abort();
        if (e.Text[e.Length] != 0) abort();
        // the key text (after the leading dot the parser may give back) lies in the input
        int skip = (e.Length > 0 && e.Text[0] == L'.') ? 1 : 0;
        int len = e.Length - skip;
        int limit = textLen - len;
        if (CTagNode::SensitiveSearch(1, limit, textLen, text.data(), len, e.Text + skip) < 0)
            abort();
        if (CTagNode::InsensitiveSearch(0, limit, textLen, text.data(), len, e.Text + skip) < 0)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<wchar_t> text = Widen(data, size);
    int len = int(text.size()) - 1;
    for (int flags = 0; flags < 4; ++flags) {
        for (int useLen : {0, len, len / 2}) {
            CTagDefinition::KeyInfo* keys =
                CTagNode::ParseFilterKey(text.data(), useLen, flags & 1, flags & 2);
            CheckKeys(keys, text);
            free(keys);
        }
    }
    return 0;
}
