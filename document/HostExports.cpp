/*
 * Answers the host's questions about tags of the CODESYS document. InitCODESYS and IsCODESYSTag
 * report 1 unconditionally, and IsUsedCODESYS passes on the registry's symbol check.
 * CODESYSCheckMem looks a "CODESYS@" reference up in the CODESYS document and writes the
 * memory-request record laid out in HostExports.h.
 */
#include "HostExports.h"

#include "DocumentRegistry.h"

#include <cstring>

extern "C" {

int InitCODESYS() {
    return 1;
}

int IsCODESYSTag(std::string) {
    return 1;
}

int IsUsedCODESYS() {
    return IsCodesysSymbolsExist();
}

int CODESYSCheckMem(const char* tagText, unsigned char* packet, unsigned char* packetLength,
                    unsigned char flag) {
    static const char kPrefix[] = "CODESYS@";
    // The prefix is compared case-sensitively over its 8 characters, and the whole text, prefix
    // included, goes to the lookup.
    if (!tagText || !packet || !packetLength || std::strncmp(tagText, kPrefix, 8) != 0) return 0;
    CodesysDocument* doc = GetCodesysDoc();
    int nameLength = 0, bit = -1;
    CTagNode* node = doc->LookupTagAddress(tagText, &nameLength, &bit, 1);
    if (!node) return 0;
    int typeIndex = doc->GetTypeIndex(node);
    if (typeIndex == 0) return 0;
    // Byte 2 worked through: a reference to bit 3 gives 3, a type-index-14 node of 300 bytes gives
    // 255, and any other node gives 255.
    int size = 255;
    if (bit >= 0)
        size = bit;
    else if (typeIndex == 14) {
        unsigned bytes = doc->GetNodeSize(node);
        size = bytes > 255 ? 255 : int(bytes);
    }
    packet[0] = flag ? CheckMemCodeFlag : CheckMemCodePlain;
    packet[1] = static_cast<unsigned char>(typeIndex);
    packet[2] = static_cast<unsigned char>(size);

    // Resolved aside: an address longer than the record holds would arrive cut and name
    // another tag, so it is refused instead.
    char address[CTagHandle::BufRoom + 1];
    const char* text = doc->ResolveAddress(node, address, CTagHandle::BufRoom, nullptr, nullptr);
    if (!text) return 0;
    size_t len = std::strlen(text);
    // The limit of 249 characters, plus the terminator and the 5-byte header, makes exactly
    // CheckMemPacketRoom, so the record fits the caller's buffer and its length fits in
    // *packetLength.
    if (len > CheckMemAddressRoom) return 0;
    // L counts the terminator. A 10-character address gives L = 11, bytes [3..4] = 0B 00, and a
    // record of 16 bytes.
    int length = int(len) + 1;
    packet[3] = static_cast<unsigned char>(length & 0xFF);
    packet[4] = static_cast<unsigned char>(length >> 8);
    std::memmove(packet + CheckMemHeader, text, len + 1);
    *packetLength = static_cast<unsigned char>(length + CheckMemHeader);
    return 1;
}

} // extern "C"
