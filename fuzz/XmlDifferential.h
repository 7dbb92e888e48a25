#pragma once

// What the differential targets need to know of the texts on which pugixml and TinyXML are
// known to differ (README, "Dependencies"): such texts are not compared.

#include "AsciiCase.h"
#include "XmlBufferParser.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace xmldiff {

inline bool ValidUtf8(const std::string& s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || size_t(end - p) < n) return false;
        for (size_t i = 1; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += n;
    }
    return true;
}

// TinyXML reads text as UTF-8 after a byte-order mark or a UTF-8 declaration; otherwise
// it keeps one byte of each character reference.
inline bool TinyReadsUtf8(const std::string& s) {
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) return true;
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    if (std::strncmp(p, "<?xml", 5) != 0) return false;
    const char* close = std::strstr(p, "?>");
    std::string decl(p, close ? size_t(close - p) : std::strlen(p));
    for (char& c : decl)
        c = char(AsciiCase::Fold(c));
    const size_t enc = decl.find("encoding");
    if (enc == std::string::npos) return false; // an empty declared encoding: not seen here
    return decl.find("utf-8", enc) != std::string::npos ||
           decl.find("utf8", enc) != std::string::npos;
}

// True when every '&' begins a reference both parsers replace alike.
inline bool ReferencesAlike(const std::string& s, bool utf8) {
    static const char* const named[] = {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"};
    for (size_t i = s.find('&'); i != std::string::npos; i = s.find('&', i + 1)) {
        bool ok = false;
        for (const char* n : named)
            ok = ok || s.compare(i, std::strlen(n), n) == 0;
        if (ok) continue;
        if (s.compare(i, 2, "&#") != 0) return false;
        size_t j = i + 2;
        const bool hex = j < s.size() && s[j] == 'x';
        if (hex) ++j;
        unsigned long value = 0;
        size_t digits = 0;
        for (; j < s.size() && digits < 8; ++j, ++digits) {
            const char c = s[j];
            int d = c >= '0' && c <= '9'          ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
            if (d < 0) break;
            value = value * (hex ? 16 : 10) + unsigned(d);
        }
        if (digits == 0 || j >= s.size() || s[j] != ';') return false;
        if (value == 0 || value > 0x10FFFF || (value >= 0x80 && !utf8)) return false;
    }
    return true;
}

// True when no declaration or processing instruction holds a '>' or an unclosed quote
// before its "?>": TinyXML ends them at the first '>' outside the declaration's quoted
// values.
inline bool InstructionsAlike(const std::string& s) {
    for (size_t i = s.find("<?"); i != std::string::npos; i = s.find("<?", i + 2)) {
        const size_t close = s.find('>', i + 2);
        if (close == std::string::npos) continue;
        if (s[close - 1] != '?') return false;
        const std::string inside = s.substr(i, close - i);
        for (char quote : {'"', '\''})
            if (std::count(inside.begin(), inside.end(), quote) % 2) return false;
    }
    return true;
}

// True when U+FEFF, U+FFFE and U+FFFF appear nowhere but as a leading byte-order mark:
// TinyXML skips them wherever it skips blanks, inside tags too, where pugixml keeps them
// as part of a name or text.
inline bool NoInnerByteOrderMarks(const std::string& s) {
    const size_t from = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (const char* mark : {"\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF"})
        if (s.find(mark, from) != std::string::npos) return false;
    return true;
}

// True when both parsers read text alike: valid UTF-8, references both replace the same
// way, no declaration that TinyXML would end early and no byte-order mark it skips.
inline bool ParsersAgreeOn(const std::string& text) {
    return ValidUtf8(text) && ReferencesAlike(text, TinyReadsUtf8(text)) &&
           InstructionsAlike(text) && NoInnerByteOrderMarks(text);
}

// Loads text the two ways a file arrives: as bytes (fromBytes(handle, buf, len), parsed
// by pugixml) and as the document a host parsed with TinyXML (fromDocument(handle, doc)).
// Where both parsers accept the text alike, the results and describe(handle) of the two
// loads must be the same; otherwise the process aborts with both. Where only one parser
// accepts, the byte load decides and nothing is compared.
template <class Handle, class FromBytes, class FromDocument, class Describe>
void LoadBothWays(const std::string& text, FromBytes fromBytes, FromDocument fromDocument,
                  Describe describe) {
    Handle bytes;
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    const int bytesResult = fromBytes(bytes, buf.data(), long(text.size()));
    const bool bytesParsed =
        bytesResult == 1 || std::strncmp(bytes.GetLoadError(), "XML error", 9) != 0;

    // TinyXML behind the guards it needs (its recursion, attribute search and over-read).
    std::vector<char> tinyBuf(text.begin(), text.end());
    tinyBuf.push_back('\0');
    TiXmlDocument doc;
    // TinyXML counts a tab to the next stop of 4 by default; the byte load counts it as one
    // column, like any character. Positions in the report are compared, so parse alike.
    doc.SetTabSize(1);
    char reason[160];
    int row = 0, column = 0;
    if (!internal::XmlBufferParser::Parse(tinyBuf.data(), long(text.size()), doc, reason,
                                          sizeof reason, &row, &column))
        return; // only pugixml may accept: it decides
    if (!bytesParsed || !ParsersAgreeOn(text)) return;

    Handle document;
    const int docResult = fromDocument(document, doc);
    if (bytesResult != docResult) {
        std::fprintf(stderr, "load results differ: bytes %d (%s), document %d (%s)\n", bytesResult,
                     bytes.GetLoadError(), docResult, document.GetLoadError());
        std::abort();
    }
    if (bytesResult != 1) return;
    const std::string a = describe(bytes), b = describe(document);
    if (a != b) {
        std::fprintf(stderr, "trees differ\n--- bytes\n%s--- document\n%s", a.c_str(), b.c_str());
        std::abort();
    }
}

} // namespace xmldiff
