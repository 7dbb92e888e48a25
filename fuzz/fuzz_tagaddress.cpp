// Tag reference texts: station prefix, path and bit suffix; station replacement.
#include "CTagLib.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The signed first byte times 13, so the station ranges from -1664 to 1651; for example, 0xFF
    // gives -13.
    const int station = static_cast<int8_t>(data[0]) * 13;
    const char separator = static_cast<char>(data[1]);
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::wstring wide(text.begin(), text.end());

    int prefixLen, nameLen, bit;
    const char* path = CTagLib::ParseTagAddressBufM(text.c_str(), &prefixLen, &nameLen, &bit);
    if (path) {
        // strlen, not size - 2, because the parse reads a C string and stops at the first NUL.
        const size_t len = std::strlen(text.c_str());
        if (prefixLen < 0 || nameLen < 0 || size_t(prefixLen) + size_t(nameLen) > len || bit < -1 ||
            bit > 63)
            __builtin_trap();
    }
    CTagLib::ParseTagAddressBuf(wide.c_str(), &prefixLen, &nameLen, &bit);
    std::wstring st, name, b;
    CTagLib::ParseTagAddress(wide, st, name, b);

    char out[64];
    // With a 64-byte buffer and a limit of 63, any result must stay shorter than 63 characters.
    const char* r = CTagLib::SetStation(text.c_str(), station, separator, out, 63);
    if (r && std::strlen(r) >= 63) __builtin_trap();
    // The same call with no buffer and no room.
    CTagLib::SetStation(text.c_str(), station, separator, nullptr, 0);
    return 0;
}
