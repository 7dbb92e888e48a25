#pragma once

#include "CTagLib.h"

// Records shared by the key parsers, the tree and the handles.
struct TAGSYMBOLS_EXPORT CTagDefinition {
    enum { MaxKeys = 32 };

    // One key of a parsed filter or search text.
    struct KeyEntry {
        unsigned char Mode;     // 1..8, how the key matches a name (see FilterName)
        unsigned char Dots;     // separators before the key
        unsigned char DimCount; // 0..3 subscripts given with the key
        u16 Subscript[3];       // first output of CheckDimension for those subscripts
        u16 Length;             // key length in characters
        wchar_t* Text;          // the key, zero-terminated, inside the KeyInfo block
    };

    // Result of ParseFilterKey / ParseSearchKey: one malloc() block holding the count,
    // the entries and the text pool. The caller releases it with free().
    struct KeyInfo {
        int Count;
        KeyEntry Key[MaxKeys];
        // the key texts follow here
    };

    struct TreeInfo {
        int HasChild;   // 1 when the node has children
        int DimCount;   // dimension count, 0 without a dimension block
        int Accessible; // filled by CTagHandle::GetTreeInfo only
    };

    // Runtime address offsets filled by ResolveAddress.
    struct OffsetInfo {
        int BitOffset;
        int ByteOffset;
    };
};
