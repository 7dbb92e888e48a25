#pragma once

#include "TagSymbolsExport.h"

#include <string>

// Plain entry points the host calls about tags of the CODESYS document. C linkage, so
// that a host finds them with dlsym by their plain names.

// Memory-request record built by CODESYSCheckMem:
//   [0]    request code: CheckMemCodeFlag (flag nonzero) or CheckMemCodePlain (flag 0)
//   [1]    host type index of the tag (never 0)
//   [2]    bit number of a bit reference, else the byte size of a String (at most 255),
//          else 255
//   [3..4] address length L (the address text and its terminator), little-endian
//   [5..]  the address text with its terminating zero
// The record is L + 5 bytes; the caller's buffer must hold CheckMemPacketRoom bytes.
enum {
    CheckMemCodeFlag = 0xA3,  // flag nonzero
    CheckMemCodePlain = 0xE3, // flag 0
    CheckMemHeader = 5,
    CheckMemAddressRoom = 249, // address characters without the terminator
    CheckMemPacketRoom = 255,
};

extern "C" {

TAGSYMBOLS_EXPORT int InitCODESYS();             // 1; nothing else happens
TAGSYMBOLS_EXPORT int IsCODESYSTag(std::string); // 1 for every text
TAGSYMBOLS_EXPORT int IsUsedCODESYS();           // IsCodesysSymbolsExist()
// Builds the record for tagText ("CODESYS@" + reference) into packet and its length into
// *packetLength; 1 when built. 0 (nothing written) for a null argument or a text without
// the exact prefix "CODESYS@"; 0 with the first three bytes written when the tag has no
// address or its address does not fit (more than 249 characters); 0 otherwise when the
// tag is unknown or has no host type. *packetLength is written only on success.
TAGSYMBOLS_EXPORT int CODESYSCheckMem(const char* tagText, unsigned char* packet,
                                      unsigned char* packetLength, unsigned char flag);

} // extern "C"
