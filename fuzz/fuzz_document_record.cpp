// Random document records as a host hands them back: LoadFromBuffer with a length that
// may be negative or run past the buffer, then Save of what loaded. A load must either
// refuse without moving the cursor, or move it past the record; a loaded document must
// save exactly the bytes it was given; nothing may crash or leak.
//
// Input: bytes 0-3 a signed length (little-endian) offset from the rest's size, byte 4
// the direct-address flag, the rest the buffer the cursor points into.
#include "CodesysDocument.h"
#include "FuzzScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzScratchFolder garbage("docrecord");
    if (size < 5) return 0;
    int32_t delta;
    std::memcpy(&delta, data, 4);
    const int direct = data[4] & 1;
    std::string buffer(reinterpret_cast<const char*>(data + 5), size - 5);
    // Mostly the whole rest (less its closing CR LF), sometimes anything at all.
    long long want =
        (delta & 0x100) ? (long long)buffer.size() - 2 + (delta % 5) : (long long)delta;
    if (want > INT32_MAX || want < INT32_MIN) want = -1;
    const int length = int(want);
    char* start = buffer.empty() ? nullptr : &buffer[0];
    if (!start) return 0;
    char* end = start + buffer.size();

    CodesysDocument doc;
    char* cursor = start;
    const int result = doc.LoadFromBuffer(&cursor, length, end, garbage.dirW, direct);
    if (length < 0 || size_t(length) > buffer.size()) {
        if (result != 0 || cursor != start) std::abort();
    } else if (cursor != start + length + 2 && !(result == 0 && cursor == start)) {
        std::abort();
    }
    if (result == 1) {
        if (doc.IsEmpty(0)) std::abort();
        char* mem = nullptr;
        size_t memSize = 0;
        FILE* f = open_memstream(&mem, &memSize);
        if (!f) std::abort();
        char prefix[] = "P";
        doc.Save(f, prefix);
        std::fclose(f);
        const std::string expected =
            "Psize=" + std::to_string(length) + "\r\n" + buffer.substr(0, size_t(length)) + "\r\n";
        if (std::string(mem, memSize) != expected) std::abort();
        std::free(mem);
    } else if (!doc.IsEmpty(0)) {
        std::abort();
    }
    doc.Clear();
    garbage.Empty();
    return 0;
}
