#pragma once

#include <cstddef>
#include <type_traits>

// The case fold of every case-insensitive compare of tag names, keywords and file name
// endings: ASCII letters only, whatever the locale (what the C runtime's case-insensitive
// compare does in the "C" locale). Name compares, sibling lookups and their hashes all
// fold through here, so that they agree on which names are the same.
namespace AsciiCase {

// c with 'A'..'Z' turned into 'a'..'z'; every other character unchanged (a char is
// taken as unsigned, so bytes above 127 stay what they are).
template <class Char> constexpr unsigned Fold(Char c) {
    const unsigned u = std::is_same<Char, char>::value
                           ? static_cast<unsigned>(static_cast<unsigned char>(c))
                           : static_cast<unsigned>(c);
    return u - 'A' < 26u ? u + ('a' - 'A') : u;
}

// True when a and b are the same character after folding.
template <class Char> constexpr bool Same(Char a, Char b) {
    return Fold(a) == Fold(b);
}

// Compares at most n characters of two zero-terminated texts after folding: negative,
// zero or positive as strncmp; a null text compares as an empty one.
template <class Char> int Compare(const Char* a, const Char* b, std::size_t n = std::size_t(-1)) {
    static const Char empty = 0;
    if (!a) a = &empty;
    if (!b) b = &empty;
    for (; n > 0; --n, ++a, ++b) {
        const unsigned ca = Fold(*a), cb = Fold(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

static_assert(Fold('A') == 'a' && Fold('Z') == 'z' && Fold(L'M') == L'm', "letters fold");
static_assert(Fold('a') == 'a' && Fold('@') == '@' && Fold('[') == '[' && Fold('_') == '_',
              "lower case letters and the neighbours of 'A'..'Z' stay");
static_assert(Fold(L'\u00C4') == 0xC4 && Fold(static_cast<char>(0xC4)) == 0xC4 &&
                  Fold(L'\u0130') == 0x130,
              "characters beyond ASCII never fold");
static_assert(Same(L'q', L'Q') && !Same('[', '{'), "Same is equality after the fold");

} // namespace AsciiCase
