#include "NameDistance.h"

#include "AsciiCase.h"

#include <algorithm>
#include <vector>

namespace {

// Code points of UTF-8 text; a byte that starts no well-formed sequence stands for itself.
void Decode(const std::string& text, bool foldCase, std::u32string& out) {
    out.clear();
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t more = c >= 0xF0 && c <= 0xF4  ? 3
                            : c >= 0xE0 && c < 0xF0 ? 2
                            : c >= 0xC2 && c < 0xE0 ? 1
                                                    : 0;
        char32_t cp = c;
        bool ok = more > 0 && i + more < n;
        for (size_t k = 1; ok && k <= more; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = k == 1 ? ((c & (0x3F >> more)) << 6) | (b & 0x3F) : (cp << 6) | (b & 0x3F);
        }
        if (ok) {
            out += cp;
            i += more + 1;
            continue;
        }
        cp = c;
        if (foldCase) cp = AsciiCase::Fold(cp);
        out += cp;
        ++i;
    }
}

} // namespace

size_t NameDistance::Length(const std::string& text) {
    size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

int NameDistance::Between(const std::string& a, const std::string& b, int limit, bool foldCase) {
    if (limit < 0) limit = 0;
    thread_local std::u32string x, y;
    Decode(a, foldCase, x);
    Decode(b, foldCase, y);
    if (x.size() > y.size()) std::swap(x, y);
    const int m = static_cast<int>(x.size()), n = static_cast<int>(y.size());
    if (n - m > limit) return limit + 1;
    // Rows of the distance table over y, only the band |i - j| <= limit; cells outside
    // count as beyond the limit.
    const int beyond = limit + 1;
    thread_local std::vector<int> prev, cur;
    // A cell is read only after its row wrote it, or when it lies beyond every band that
    // row's array held (still beyond from here).
    prev.assign(static_cast<size_t>(n) + 2, beyond);
    cur.assign(static_cast<size_t>(n) + 2, beyond);
    for (int j = 0; j <= std::min(n, limit); ++j)
        prev[static_cast<size_t>(j)] = j;
    for (int i = 1; i <= m; ++i) {
        const int lo = std::max(1, i - limit), hi = std::min(n, i + limit);
        cur[static_cast<size_t>(lo - 1)] = lo == 1 ? std::min(i, beyond) : beyond;
        int best = cur[static_cast<size_t>(lo - 1)];
        for (int j = lo; j <= hi; ++j) {
            const size_t J = static_cast<size_t>(j);
            int d = prev[J - 1] + (x[static_cast<size_t>(i - 1)] == y[J - 1] ? 0 : 1);
            d = std::min(d, prev[J] + 1);
            d = std::min(d, cur[J - 1] + 1);
            cur[J] = std::min(d, beyond);
            best = std::min(best, cur[J]);
        }
        if (best > limit) return beyond;
        prev.swap(cur);
    }
    return std::min(prev[static_cast<size_t>(n)], beyond);
}
