/*
 * Parses and rewrites tag reference text: splits an address into station prefix, name and bit,
 * reads subscript lists such as "[2..5,7]" into count, upper and lower triples, prints subscripts,
 * replaces the station number after a braced prefix, and steps an element index through
 * multi-dimensional bounds. The wide and 8-bit entry points call shared templates, so both widths
 * follow the same rules. SetStation writes either to the caller's buffer or to space taken from
 * the 8-bit conversion ring.
 */
#include "CTagLib.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const int kMaxDims = 3;
const int kDefaultRoom = 256;

template <typename Ch>
const Ch* ParseAddress(const Ch* text, int* prefixLen, int* nameLen, int* bit) {
    if (!text) return nullptr;
    const Ch* path = text;
    // The prefix ends at the first '@', and path starts just after it; without '@' the whole text
    // is the path.
    for (const Ch* p = text; *p; ++p) {
        if (*p == Ch('@')) {
            path = p + 1;
            break;
        }
    }
    // Empty text, or nothing after the '@', has no path.
    if (!*path) return nullptr;
    const Ch* end = path;
    const Ch* dot = nullptr;
    // The last '.' not at the path's start is the bit candidate.
    for (; *end; ++end)
        if (*end == Ch('.') && end != path) dot = end;
    int value = -1;
    if (dot) {
        value = 0;
        for (const Ch* p = dot + 1; *p; ++p) {
            if (*p < Ch('0') || *p > Ch('9') || (value = value * 10 + (*p - Ch('0'))) >= 64) {
                value = -1;
                break;
            }
        }
    }
    if (prefixLen) *prefixLen = static_cast<int>(path - text);
    if (nameLen) *nameLen = static_cast<int>((value >= 0 ? dot : end) - path);
    if (bit) *bit = value;
    return path;
}

// Subscript list parser shared by both widths; firstAtName: a '[' at position 0 is part
// of the name (wide form).
template <typename Ch>
int ParseDimension(int len, const Ch* text, int maxDims, int* nameLen, u16* first, u16* second,
                   u16* third, bool firstAtName) {
    if (!text) return -1;
    const int limit = len < 1 ? kDefaultRoom : len;
    int i = 0;
    // The name runs up to the first '['. In the wide form, a '[' at position 0 belongs to the
    // name. A ']' before any '[' is malformed.
    for (; i < limit && text[i]; ++i) {
        if (text[i] == Ch('[') && !(firstAtName && i == 0)) break;
        if (text[i] == Ch(']')) return -1;
    }
    if (i == limit || !text[i]) {
        // Without a length, a name that reaches 256 characters with more text still following is
        // refused rather than cut.
        if (len < 1 && i == limit && text[i])
            return -1; // longer than 256 characters without a length
        if (nameLen) *nameLen = i;
        return 0;
    }
    if (maxDims < 1) return -1;
    if (nameLen) *nameLen = i;
    // The caller's arrays hold maxDims entries; never write past them.
    const int dims = maxDims < kMaxDims ? maxDims : kMaxDims;
    // Null outputs are redirected here, so the loop below never has to test them.
    u16 scratch[3][kMaxDims];
    if (!first) first = scratch[0];
    if (!second) second = scratch[1];
    if (!third) third = scratch[2];
    ++i;
    if (i == limit || !text[i]) return -2;

    int count = 0;
    u16 number = 0, lower = 0;
    bool digits = false, spaceAfterDigits = false, range = false, closed = false;
    for (; i < limit && text[i]; ++i) {
        const Ch c = text[i];
        if (closed) {
            if (c != Ch(' ')) return -2;
            continue;
        }
        if (c >= Ch('0') && c <= Ch('9')) {
            // Digits after a space, as in "1 2", are refused. Spaces before or after a number are
            // allowed.
            if (spaceAfterDigits) return -2;
            number = static_cast<u16>(number * 10 + (c - Ch('0'))); // wraps by design
            digits = true;
        } else if (c == Ch(' ')) {
            spaceAfterDigits = digits;
        } else if (c == Ch('.')) {
            // One or more dots separate the bounds of a range, so "1.5" and "1..5" both give 1 to
            // 5.
            if (!range) {
                if (!digits) return -2;
                range = true;
                lower = number;
                number = 0;
                digits = spaceAfterDigits = false;
            } else if (digits) {
                return -2; // a dot inside the upper bound
            }
        } else if (c == Ch(',') || c == Ch(']')) {
            if (!digits) return -2;
            if (range) {
                // A range stores element count, upper and lower: "[2..5]" gives 4, 5, 2. A plain
                // size stores the size, the size minus 1, and 0: "[10]" gives 10, 9, 0.
                first[count] = static_cast<u16>(number - lower + 1);
                second[count] = number;
                third[count] = lower;
            } else {
                first[count] = number;
                second[count] = static_cast<u16>(number - 1);
                third[count] = 0;
            }
            ++count;
            number = lower = 0;
            digits = spaceAfterDigits = range = false;
            // Only spaces may follow ']'. A ',' that would start more subscripts than dims allows
            // gives -2.
            if (c == Ch(']'))
                closed = true;
            else if (count >= dims)
                return -2;
        } else {
            return -3;
        }
    }
    // A list never closed by ']' is malformed.
    return closed ? count : -2;
}

template <typename Ch> int PrintNumber(Ch* buf, int room, u16 value, int brackets) {
    if (!buf) return -1;
    room = room < 1 ? kDefaultRoom : room;
    char digits[8];
    int n = 0;
    // Digits are collected lowest first and then written out in reverse. A u16 needs at most 5 of
    // them.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value = static_cast<u16>(value / 10);
    } while (value);
    const int total = n + (brackets ? 2 : 0);
    // The returned count excludes the terminator, which is still written at buf[total]. So buf
    // needs room + 1 characters: 42 with brackets writes "[42]" and returns 4.
    if (total > room) return -1;
    Ch* p = buf;
    if (brackets) *p++ = Ch('[');
    while (n)
        *p++ = Ch(digits[--n]);
    if (brackets) *p++ = Ch(']');
    *p = 0;
    return total;
}

} // namespace

namespace internal {
// Takes bytes from the 8-bit conversion ring (CTagLib.cpp), restarting at its start when
// fewer remain.
char* TakeMultiRing(int bytes);
// Whether [p, p + n) shares a byte with the 8-bit conversion ring.
bool InMultiRing(const char* p, size_t n);
// Whether [a, a + an) and [b, b + bn) share a byte.
bool Overlap(const char* a, size_t an, const char* b, size_t bn);
} // namespace internal

const wchar_t* CTagLib::ParseTagAddressBuf(const wchar_t* text, int* prefixLen, int* nameLen,
                                           int* bit) {
    return ParseAddress(text, prefixLen, nameLen, bit);
}

const char* CTagLib::ParseTagAddressBufM(const char* text, int* prefixLen, int* nameLen, int* bit) {
    return ParseAddress(text, prefixLen, nameLen, bit);
}

int CTagLib::ParseTagAddress(const std::wstring& text, std::wstring& station, std::wstring& name,
                             std::wstring& bit) {
    try {
        station.clear();
        name.clear();
        bit.clear();
        int prefixLen = 0, nameLen = 0, bitNo = -1;
        const wchar_t* path = ParseTagAddressBuf(text.c_str(), &prefixLen, &nameLen, &bitNo);
        if (!path) return 0;
        // The station keeps its '@'.
        if (prefixLen > 0) station.assign(text.c_str(), static_cast<size_t>(prefixLen));
        if (nameLen > 0) name.assign(path, static_cast<size_t>(nameLen));
        // The bit string is one character whose code is the bit number, not its digits: bit 12
        // becomes the single character 12.
        if (bitNo >= 0) bit.assign(1, static_cast<wchar_t>(bitNo));
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CTagLib::CheckDimension(int len, const wchar_t* text, int maxDims, int* nameLen, u16* first,
                            u16* second, u16* third) {
    return ParseDimension(len, text, maxDims, nameLen, first, second, third, true);
}

int CTagLib::CheckDimensionM(int len, const char* text, int maxDims, int* nameLen, u16* first,
                             u16* second, u16* third) {
    return ParseDimension(len, text, maxDims, nameLen, first, second, third, false);
}

int CTagLib::PrintSubscript(wchar_t* buf, int room, u16 value, int brackets) {
    return PrintNumber(buf, room, value, brackets);
}

int CTagLib::PrintSubscriptM(char* buf, int room, u16 value, int brackets) {
    return PrintNumber(buf, room, value, brackets);
}

const char* CTagLib::SetStation(const char* text, int station, char separator, char* out,
                                int room) {
    if (!text) return nullptr;
    // Example: "{x}12:Tag" with station 7 and separator ':' becomes "{x}7:Tag". The old digits
    // between '}' and the separator are dropped.
    const char* brace = std::strchr(text, '}');
    if (!brace) return nullptr;
    const char* sep = separator ? std::strchr(brace + 1, separator) : nullptr;
    if (!sep) return nullptr;
    char digits[16];
    int n;
    if (station < 0) {
        digits[0] = '*';
        n = 1;
    } else {
        n = std::snprintf(digits, sizeof(digits), "%d", station);
        if (n > 3) { // keep the last three digits
            // Station 12345 keeps "345". Moving 4 bytes carries the terminator along.
            std::memmove(digits, digits + n - 3, 4);
            n = 3;
        }
    }
    const size_t head = static_cast<size_t>(brace + 1 - text);
    const size_t tail = std::strlen(sep);
    const size_t length = head + static_cast<size_t>(n) + tail;
    // The result may overlap the text (the caller's buffer itself, or a text in the ring
    // that the ring restarts over): the text is then copied first.
    const size_t total = static_cast<size_t>(sep - text) + tail + 1;
    // The result and its terminator must fit within room (256 when room is below 1).
    if (out && length >= static_cast<size_t>(room < 1 ? kDefaultRoom : room)) return nullptr;
    if (!out && length + 1 > static_cast<size_t>(MaxConvLength)) return nullptr;
    std::string copy;
    if (out ? internal::Overlap(out, length + 1, text, total)
            : internal::InMultiRing(text, total)) {
        try {
            copy.assign(text, total);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // Both pointers are rebased into the copy, because the destination may overwrite the
        // original text.
        sep = copy.c_str() + (sep - text);
        text = copy.c_str();
    }
    char* dst = out ? out : internal::TakeMultiRing(static_cast<int>(length + 1));
    if (!dst) return nullptr;
    std::memcpy(dst, text, head);
    std::memcpy(dst + head, digits, static_cast<size_t>(n));
    // tail + 1 also copies the terminator.
    std::memcpy(dst + head + n, sep, tail + 1);
    return dst;
}

int CTagLib::EvalOffset(int count, const u16* upper, const u16* lower, u16* index, int shift,
                        int bits, int* bit) {
    // count 0 is allowed. The position is then 0, so only a bit move can succeed.
    if (count < 0 || (count > 0 && (!upper || !lower || !index))) return 0;
    // 64-bit position arithmetic; element counts of 2^32 or more are refused.
    int64_t pos = 0, last = 0;
    // Indices are flattened row-major, with the last dimension varying fastest. With bounds 0..2
    // and 1..3 and index {1,2}, pos is 1*3+1 = 4 and last is 8.
    for (int i = 0; i < count; ++i) {
        // Inverted bounds, or an index outside its bounds, gives 0 with nothing changed.
        if (upper[i] < lower[i] || index[i] < lower[i] || index[i] > upper[i]) return 0;
        const int64_t extent = int64_t(upper[i]) - lower[i] + 1;
        if (i > 0) {
            pos *= extent;
            last *= extent;
        }
        pos += index[i] - lower[i];
        last += upper[i] - lower[i];
        if (last >= UINT32_MAX) return 0; // element count 2^32 or more
    }
    int64_t rest = last - pos;
    int64_t move = shift;
    // The position is counted in bits. A bit beyond the element's width turns into whole elements:
    // with 16 bits, bit 20 becomes bit 4 plus a move of 16.
    if (bits > 0) {
        if (!bit) return -1;
        const int b = *bit;
        if (b < 0) return -1;
        const int64_t inElement = b % bits;
        pos = pos * bits + inElement;
        rest = (rest + 1) * bits - inElement - 1;
        move += b - inElement;
    }
    // Moves are checked against the room before and after the position, so a refused move leaves
    // index and bit untouched.
    if ((move > 0 && move > rest) || (move < 0 && -move > pos)) return 0;
    pos += move;
    if (bits > 0) {
        *bit = static_cast<int>(pos % bits);
        pos /= bits;
    }
    // Unflattening runs from the last dimension. In the example, pos 7 gives index[1] = 1 + 7%3 =
    // 2, and index[0] gets the remaining quotient 2.
    for (int i = count - 1; i > 0; --i) {
        const int64_t extent = int64_t(upper[i]) - lower[i] + 1;
        index[i] = static_cast<u16>(lower[i] + pos % extent);
        pos /= extent;
    }
    if (count > 0) index[0] = static_cast<u16>(lower[0] + pos);
    return 1;
}
