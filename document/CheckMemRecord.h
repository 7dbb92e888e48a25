#pragma once

#include "TagSymbolsExport.h"

#include <string>

// The fields of a memory-request record built by CODESYSCheckMem (layout in
// HostExports.h), as a host reads them back.
class TAGSYMBOLS_EXPORT CheckMemRecord {
public:
    unsigned char Code = 0;      // CheckMemCodeFlag or CheckMemCodePlain
    unsigned char TypeIndex = 0; // host type index
    unsigned char Size = 0;      // bit number, String size or 255
    int AddressLength = 0;       // address bytes with the terminator, as the record says
    std::string Address;         // the address text up to its terminator

    // Reads the length bytes at record; false (the fields read so far kept) for a null
    // record, one shorter than its header, or one whose length does not match its
    // address length.
    bool Decode(const unsigned char* record, int length);
};
