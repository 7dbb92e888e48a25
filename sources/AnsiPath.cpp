/*
 * Converts a narrow path through CTagLib::Ascii2W into a buffer of 4,096 characters plus one,
 * returning NoMemory, Done or Unusable.
 */
#include "AnsiPath.h"

#include "CTagLib.h"

#include <new>

namespace internal {

AnsiPath::Result AnsiPath::ToWide(const char* path, std::vector<wchar_t>& out) {
    const int room = 4096;
    try {
        out.resize(room + 1);
    } catch (const std::bad_alloc&) {
        return NoMemory;
    }
    return path && CTagLib::Ascii2W(path, out.data(), room) ? Done : Unusable;
}

} // namespace internal
