/*
 * Parses a memory-request record whose header holds a code, a type index, a size and a two-byte
 * address length, followed by the address bytes.
 */
#include "CheckMemRecord.h"

#include "HostExports.h"

bool CheckMemRecord::Decode(const unsigned char* record, int length) {
    if (!record || length < CheckMemHeader) return false;
    Code = record[0];
    TypeIndex = record[1];
    Size = record[2];
    // Little-endian: bytes 0x05, 0x00 give 5.
    AddressLength = record[3] | (record[4] << 8);
    if (AddressLength != length - CheckMemHeader) return false;
    const char* address = reinterpret_cast<const char*>(record + CheckMemHeader);
    int textLength = 0;
    while (textLength < AddressLength && address[textLength])
        ++textLength;
    Address.assign(address, size_t(textLength));
    return true;
}
