/*
 * Converts text between a code page and wide characters in both directions, returning the number
 * of units written (no terminator) or -1. UTF-8 has its own decoder and encoder, with eight-byte
 * ASCII fast paths and U+FFFD for each maximal ill-formed subpart. Any other page opens an iconv
 * pair once and caches it process-wide in a Charset. A page where every byte stands alone is
 * probed into a 256-entry table plus a sorted reverse table, and other pages run through RunIconv
 * with a buffer that grows up to the caller's room. Code pages 0 and 3 resolve to an ANSI page
 * chosen lazily from TAGSYMBOLS_ANSI_CODEPAGE or DefaultAnsi.
 */
#include "CodePage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Stands for any invalid input when decoding, and for lone surrogates; it is left out of the
// reverse tables.
const wchar_t kReplacement = 0xFFFD;
// Written when encoding a character that the code page lacks.
const char kDefaultChar = '?';
// The value iconv_open returns on failure; it also marks a descriptor that was never opened, so
// the destructor only closes real ones.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

int g_ansi = 0; // 0: not chosen yet

// Accepts only a whole decimal number from 1 to 99999 other than 3, which Resolve takes as a
// request for the ANSI page. For example, "1252" is accepted, while "1252x" or "0" fall back to
// DefaultAnsi.
int AnsiFromEnvironment() {
    if (const char* env = std::getenv("TAGSYMBOLS_ANSI_CODEPAGE")) {
        char* end = nullptr;
        long value = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && value > 0 && value != 3 && value < 100000)
            return static_cast<int>(value);
    }
    return CodePage::DefaultAnsi;
}

// ---- UTF-8 ---------------------------------------------------------------------------

inline bool IsAscii8(const unsigned char* s) {
    // memcpy allows an unaligned read, and one mask tests the high bit of all eight bytes.
    uint64_t v;
    std::memcpy(&v, s, 8);
    return (v & 0x8080808080808080ull) == 0;
}

// Decodes UTF-8; each maximal ill-formed subpart becomes one U+FFFD. Returns the
// number of wide characters (written to out when Write).
template <bool Write> size_t DecodeUtf8(const unsigned char* s, size_t len, wchar_t* out) {
    size_t i = 0, n = 0;
    while (i < len) {
        // Eight ASCII bytes at once.
        if (i + 8 <= len && IsAscii8(s + i)) {
            if (Write)
                for (int k = 0; k < 8; ++k)
                    out[n + k] = s[i + k];
            i += 8;
            n += 8;
            continue;
        }
        unsigned c = s[i];
        if (c < 0x80) {
            if (Write) out[n] = static_cast<wchar_t>(c);
            ++n;
            ++i;
            continue;
        }
        // lo..hi bound only the first continuation byte; E0, ED, F0 and F4 narrow it, and it
        // resets to 80..BF after that byte.
        unsigned need, lo = 0x80, hi = 0xBF, cp;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
            if (c == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (c == 0xED)
                hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            // C0, C1, F5..FF and stray continuation bytes each become one U+FFFD and consume only
            // themselves.
            need = 0;
            cp = kReplacement;
        }
        ++i;
        for (unsigned k = 0; k < need; ++k) {
            // Past the end, 0 fails the range test, so a truncated sequence ends as one U+FFFD.
            unsigned t = i < len ? s[i] : 0;
            // The failing byte is not consumed and begins the next character; for example, E2 82
            // 41 gives U+FFFD, then 'A'.
            if (t < lo || t > hi) {
                cp = kReplacement;
                break;
            }
            cp = (cp << 6) | (t & 0x3F);
            lo = 0x80;
            hi = 0xBF;
            ++i;
        }
        if (Write) out[n] = static_cast<wchar_t>(cp);
        ++n;
    }
    // Never more than len, since each byte yields at most one character.
    return n;
}

// Code point of the wide character at text[i]; a high surrogate followed by a low one
// forms one code point (step 2), lone surrogates and values past U+10FFFF become U+FFFD.
inline uint32_t NextCodePoint(const wchar_t* text, size_t len, size_t i, size_t* step) {
    // Worked pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    uint32_t c = static_cast<uint32_t>(text[i]);
    *step = 1;
    if (c < 0xD800) return c;
    if (c <= 0xDBFF && i + 1 < len) {
        uint32_t d = static_cast<uint32_t>(text[i + 1]);
        if (d >= 0xDC00 && d <= 0xDFFF) {
            *step = 2;
            return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
    }
    // Lone surrogates, and values beyond U+10FFFF (possible in a 32-bit wchar_t), become U+FFFD.
    if (c <= 0xDFFF || c > 0x10FFFF) return kReplacement;
    return c;
}

// Writes one to four bytes per code point; U+FFFD takes three.
template <bool Write> size_t EncodeUtf8(const wchar_t* text, size_t len, char* out) {
    size_t i = 0, n = 0;
    while (i < len) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (c < 0x80) {
            if (Write) out[n] = static_cast<char>(c);
            ++n;
            ++i;
            continue;
        }
        size_t step;
        c = NextCodePoint(text, len, i, &step);
        i += step;
        if (c < 0x800) {
            if (Write) {
                out[n] = static_cast<char>(0xC0 | (c >> 6));
                out[n + 1] = static_cast<char>(0x80 | (c & 0x3F));
            }
            n += 2;
        } else if (c < 0x10000) {
            if (Write) {
                out[n] = static_cast<char>(0xE0 | (c >> 12));
                out[n + 1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out[n + 2] = static_cast<char>(0x80 | (c & 0x3F));
            }
            n += 3;
        } else {
            if (Write) {
                out[n] = static_cast<char>(0xF0 | (c >> 18));
                out[n + 1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out[n + 2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out[n + 3] = static_cast<char>(0x80 | (c & 0x3F));
            }
            n += 4;
        }
    }
    return n;
}

// Fills out without a terminator and returns -1 when the decoded text needs more than room.
long Utf8ToWide(const char* text, size_t len, wchar_t* out, size_t room) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    // Every byte gives at most one character: count first only when that may not fit.
    if (len > room && DecodeUtf8<false>(s, len, nullptr) > room) return -1;
    return static_cast<long>(DecodeUtf8<true>(s, len, out));
}

long WideToUtf8(const wchar_t* text, size_t len, char* out, size_t room) {
    // Each wide character takes at most four bytes, so the counting pass runs only when len * 4
    // might exceed room; for example, room 10 counts once len reaches 3.
    if (len > room / 4 && EncodeUtf8<false>(text, len, nullptr) > room) return -1;
    return static_cast<long>(EncodeUtf8<true>(text, len, out));
}

// ---- iconv code pages ------------------------------------------------------------------

struct Charset {
    iconv_t decode = kNoIconv;
    iconv_t encode = kNoIconv;
    bool ascii = false;      // bytes 0x01..0x7F are the same characters
    bool singleByte = false; // every byte is one character: table holds them
    // Entry 0 is never probed and stays 0, so byte 0 decodes to 0.
    wchar_t table[256] = {};
    // Kept sorted so that lower_bound can find a character's byte.
    std::vector<std::pair<wchar_t, unsigned char>> reverse; // sorted by character

    // Charsets live in the cache, so this runs only when the process ends.
    ~Charset() {
        if (decode != kNoIconv) iconv_close(decode);
        if (encode != kNoIconv) iconv_close(encode);
    }
};

// Decodes one byte alone; the character, U+FFFD for an invalid byte, or -1 when the
// byte does not stand alone (lead byte, shift state, several characters).
long DecodeByte(iconv_t cd, unsigned char byte) {
    // Resets any shift state, so each byte is decoded alone.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    wchar_t res[4];
    char* ip = &in;
    size_t il = 1;
    char* op = reinterpret_cast<char*>(res);
    size_t ol = sizeof(res);
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    if (r == static_cast<size_t>(-1) && errno == EILSEQ) return kReplacement;
    // Any other error, such as EINVAL for a lead byte waiting for more, means the byte does not
    // stand alone.
    if (r == static_cast<size_t>(-1)) return -1;
    // Flushes output that a stateful encoding holds back.
    iconv(cd, nullptr, nullptr, &op, &ol);
    size_t n = (sizeof(res) - ol) / sizeof(wchar_t);
    // A byte that gives no character or more than one also does not stand alone.
    return n == 1 ? static_cast<long>(res[0]) : -1;
}

// Both directions must open; otherwise whatever opened is closed and both fields are reset, so the
// destructor closes nothing twice.
bool OpenPair(Charset* cs, const std::string& name) {
    cs->decode = iconv_open("WCHAR_T", name.c_str());
    cs->encode = iconv_open(name.c_str(), "WCHAR_T");
    if (cs->decode != kNoIconv && cs->encode != kNoIconv) return true;
    if (cs->decode != kNoIconv) iconv_close(cs->decode);
    if (cs->encode != kNoIconv) iconv_close(cs->encode);
    cs->decode = cs->encode = kNoIconv;
    return false;
}

// iconv names of Windows code pages that iconv does not know as "CP<n>".
const char* Alias(int codePage) {
    static const struct {
        int codePage;
        const char* name;
    } aliases[] = {{37, "IBM037"},         {1047, "IBM1047"},      {10000, "MACINTOSH"},
                   {20127, "US-ASCII"},    {20866, "KOI8-R"},      {20932, "EUC-JP"},
                   {21866, "KOI8-U"},      {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},
                   {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
                   {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
                   {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
                   {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},      {51949, "EUC-KR"},
                   {54936, "GB18030"},     {65000, "UTF-7"}};
    for (const auto& a : aliases)
        if (a.codePage == codePage) return a.name;
    return nullptr;
}

Charset* OpenCharset(int codePage) {
    // Unknown pages are cached as null, so they are not probed again.
    static std::map<int, std::unique_ptr<Charset>> cache; // null entry: unknown
    auto it = cache.find(codePage);
    if (it != cache.end()) return it->second.get();
    std::unique_ptr<Charset> cs(new Charset);
    // Tries "CP<n>" first, then the alias table.
    std::string name = "CP" + std::to_string(codePage);
    if (!OpenPair(cs.get(), name)) {
        const char* alias = Alias(codePage);
        if (!alias || !OpenPair(cs.get(), alias)) {
            cache[codePage] = nullptr;
            return nullptr;
        }
    }
    // ascii needs bytes 1..0x7F to decode to themselves; singleByte needs every byte 1..255 to
    // decode alone, where U+FFFD counts.
    cs->ascii = cs->singleByte = true;
    for (int b = 1; b < 256; ++b) {
        long c = DecodeByte(cs->decode, static_cast<unsigned char>(b));
        if (b < 0x80 && c != b) cs->ascii = false;
        if (c < 0)
            cs->singleByte = false;
        else
            cs->table[b] = static_cast<wchar_t>(c);
    }
    if (cs->singleByte) {
        // Bytes that decode to U+FFFD stay out; when several bytes give one character, sorting
        // puts the lowest first.
        for (int b = 1; b < 256; ++b)
            if (cs->table[b] != kReplacement)
                cs->reverse.emplace_back(cs->table[b], static_cast<unsigned char>(b));
        std::sort(cs->reverse.begin(), cs->reverse.end());
    }
    Charset* raw = cs.get();
    cache[codePage] = std::move(cs);
    return raw;
}

// Runs a whole conversion through cd into a scratch buffer of at most room units of T
// (E2BIG means it does not fit). onInvalid writes the stand-in for one bad unit and
// returns how many input bytes it covers. Returns the unit count or -1.
template <typename T, typename Invalid>
long RunIconv(iconv_t cd, const char* in, size_t inBytes, T* out, size_t room, Invalid onInvalid) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Starts at min(room, inBytes + 16) units and grows to twice plus 16, never past room, so the
    // final copy fits out.
    std::vector<T> buf(std::min(room, inBytes + 16));
    char* ip = const_cast<char*>(in);
    size_t il = inBytes;
    size_t used = 0;
    bool flushed = false;
    for (;;) {
        char* op = reinterpret_cast<char*>(buf.data() + used);
        size_t ol = (buf.size() - used) * sizeof(T);
        // Once the input is used up, calls with null input flush pending shift output; the loop
        // ends after a successful flush.
        size_t r = flushed || il == 0 ? iconv(cd, nullptr, nullptr, &op, &ol)
                                      : iconv(cd, &ip, &il, &op, &ol);
        // Recomputed from what iconv left of ol.
        used = buf.size() - ol / sizeof(T);
        if (r != static_cast<size_t>(-1)) {
            if (il == 0 && flushed) break;
            if (il == 0) flushed = true;
            continue;
        }
        if (errno == E2BIG || ((errno == EILSEQ || errno == EINVAL) && used == buf.size())) {
            if (buf.size() >= room) return -1;
            buf.resize(std::min(room, buf.size() * 2 + 16));
            continue;
        }
        if (errno != EILSEQ && errno != EINVAL) return -1;
        // EINVAL (an incomplete sequence at the end) passes the remaining byte count so that all
        // of it is skipped; EILSEQ passes 0.
        size_t skip = onInvalid(&buf[used], errno == EINVAL ? il : 0);
        ++used;
        // Never skips past the end of the input.
        skip = std::min(skip, il);
        ip += skip;
        il -= skip;
    }
    std::copy(buf.begin(), buf.begin() + used, out);
    return static_cast<long>(used);
}

long CharsetToWide(Charset* cs, const char* text, size_t len, wchar_t* out, size_t room) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (cs->singleByte) {
        // One wide character per byte, so the text fits exactly when len <= room.
        if (len > room) return -1;
        for (size_t i = 0; i < len; ++i)
            out[i] = cs->table[s[i]];
        return static_cast<long>(len);
    }
    // An invalid byte is skipped alone; an incomplete sequence at the end ends the text.
    return RunIconv<wchar_t>(cs->decode, text, len, out, room, [](wchar_t* slot, size_t rest) {
        *slot = kReplacement;
        // An incomplete tail is dropped whole, and an invalid byte is skipped alone.
        return rest ? rest : 1;
    });
}

long CharsetFromWide(Charset* cs, const wchar_t* text, size_t len, char* out, size_t room) {
    if (cs->singleByte) {
        if (len > room) return -1;
        for (size_t i = 0; i < len; ++i) {
            wchar_t c = text[i];
            if (static_cast<uint32_t>(c) < 0x80 && cs->ascii) {
                out[i] = static_cast<char>(c);
                continue;
            }
            // Searching with byte 0 finds the lowest byte for c; a character that is absent
            // becomes '?'.
            auto it = std::lower_bound(cs->reverse.begin(), cs->reverse.end(),
                                       std::make_pair(c, static_cast<unsigned char>(0)));
            out[i] = it != cs->reverse.end() && it->first == c ? static_cast<char>(it->second)
                                                               : kDefaultChar;
        }
        return static_cast<long>(len);
    }
    // Surrogate pairs become one character first; lone surrogates then fail in iconv
    // and become '?' like any character the code page lacks.
    std::vector<wchar_t> joined;
    // Copies only when a surrogate appears.
    if (std::any_of(text, text + len, [](wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; })) {
        joined.reserve(len);
        for (size_t i = 0; i < len;) {
            size_t step;
            uint32_t c = NextCodePoint(text, len, i, &step);
            // Only real pairs are joined; lone surrogates and other values pass on unchanged for
            // iconv to reject.
            joined.push_back(step == 2 ? static_cast<wchar_t>(c) : text[i]);
            i += step;
        }
        text = joined.data();
        len = joined.size();
    }
    // iconv sees the wide text as bytes, so the input length is len * sizeof(wchar_t).
    return RunIconv<char>(cs->encode, reinterpret_cast<const char*>(text), len * sizeof(wchar_t),
                          out, room, [](char* slot, size_t rest) {
                              *slot = kDefaultChar;
                              // A rejected character is skipped as one whole wchar_t, and an
                              // incomplete tail as everything left.
                              return rest ? rest : sizeof(wchar_t);
                          });
}

bool SevenBit(const char* text, size_t len) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    // Eight bytes at a time, then the rest one by one.
    while (i + 8 <= len && IsAscii8(s + i))
        i += 8;
    while (i < len && s[i] < 0x80)
        ++i;
    return i == len;
}

bool SevenBit(const wchar_t* text, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (static_cast<uint32_t>(text[i]) >= 0x80) return false;
    return true;
}

// Declared early because Convert calls it.
int Resolve(int codePage);

// Both directions: UTF-8 natively, 7-bit text directly where the code page keeps ASCII,
// everything else through the code page's tables or iconv.
template <typename Src, typename Dst>
long Convert(int codePage, const Src* text, size_t len, Dst* out, size_t room,
             long (*utf8)(const Src*, size_t, Dst*, size_t),
             long (*charset)(Charset*, const Src*, size_t, Dst*, size_t)) {
    // Null text fails, and a null out is accepted only together with room 0.
    if (!text || (!out && room)) return -1;
    codePage = Resolve(codePage);
    try {
        if (codePage == CodePage::Utf8) return utf8(text, len, out, room);
        // A negative page left after resolution gets no charset and fails.
        Charset* cs = codePage > 0 ? OpenCharset(codePage) : nullptr;
        if (!cs) return -1;
        // Seven-bit text in a page that keeps ASCII is copied unit for unit, with no iconv call.
        if (cs->ascii && SevenBit(text, len)) {
            if (len > room) return -1;
            for (size_t k = 0; k < len; ++k)
                out[k] = static_cast<Dst>(text[k]);
            return static_cast<long>(len);
        }
        return charset(cs, text, len, out, room);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int Resolve(int codePage) {
    return codePage == 0 || codePage == 3 ? CodePage::GetAnsi() : codePage; // 3: thread ACP
}

} // namespace

int CodePage::GetAnsi() {
    // The environment is read on first use; later calls reuse the result.
    if (g_ansi == 0) g_ansi = AnsiFromEnvironment();
    return g_ansi;
}

void CodePage::SetAnsi(int codePage) {
    // 0, 3 or a negative value goes back to the environment's choice.
    g_ansi = codePage > 0 && codePage != 3 ? codePage : AnsiFromEnvironment();
}

// Returns the number of wide characters written, or -1.
long CodePage::ToWide(int codePage, const char* text, size_t len, wchar_t* out, size_t room) {
    return Convert(codePage, text, len, out, room, Utf8ToWide, CharsetToWide);
}

// Returns the number of bytes written, or -1.
long CodePage::FromWide(int codePage, const wchar_t* text, size_t len, char* out, size_t room) {
    return Convert(codePage, text, len, out, room, WideToUtf8, CharsetFromWide);
}
