// Every conversion direction over several code pages and rooms, into caller buffers and
// into the rotating buffers; round trips where they must hold.
#include "CTagLib.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const int kCodePages[] = {0, 65001, 1252, 932, 936, 37, 54936, 12345};
const int kRooms[] = {0, 1, 3, 16, 255, 256, 4000, 30000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int codePage = kCodePages[data[0] % 8];
    const int room = kRooms[data[1] % 8];
    const int effRoom = room < 1 ? 256 : room;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* s = text.c_str();
    const size_t len = std::strlen(s);

    // 8-bit to wide, with and without an output buffer.
    std::vector<wchar_t> wout(static_cast<size_t>(effRoom) + 1);
    wchar_t* w = CTagLib::Multi2W(s, codePage, wout.data(), room);
    if (w && std::wcslen(w) > size_t(effRoom)) __builtin_trap();
    CTagLib::Multi2W(s, codePage, nullptr, room);

    // Wide text from the raw bytes (any 32-bit value but 0), then to 8-bit.
    std::wstring wide;
    for (size_t i = 2; i + 4 <= size; i += 4) {
        uint32_t v;
        std::memcpy(&v, data + i, 4);
        if (v) wide.push_back(static_cast<wchar_t>(v));
    }
    std::vector<char> out(static_cast<size_t>(effRoom) + 1);
    char* n = CTagLib::W2Multi(wide.c_str(), codePage, out.data(), room);
    if (n && std::strlen(n) > size_t(effRoom)) __builtin_trap();
    CTagLib::W2Multi(wide.c_str(), codePage, nullptr, room);

    CTagLib::Ascii2Utf8(s, nullptr, room);
    CTagLib::Utf82Ascii(s, out.data(), room);
    CTagLib::IsAscii(s);

    // UTF-8 to wide and back is the identity for valid UTF-8, and decoding what was
    // encoded is stable.
    std::vector<wchar_t> w8(len + 1);
    if (CTagLib::Utf82W(s, w8.data(), static_cast<int>(len) + 1)) {
        std::vector<char> back(len * 4 + 8);
        if (!CTagLib::W2Utf8(w8.data(), back.data(), static_cast<int>(back.size()) - 1))
            __builtin_trap();
        std::vector<wchar_t> again(len + 1);
        if (!CTagLib::Utf82W(back.data(), again.data(), static_cast<int>(len) + 1) ||
            std::wcscmp(again.data(), w8.data()) != 0)
            __builtin_trap();
        bool replaced = std::wcschr(w8.data(), 0xFFFD) != nullptr;
        if (!replaced && std::strcmp(back.data(), s) != 0) __builtin_trap();
    }
    return 0;
}
