#include "XmlBufferParser.h"

#include "XmlDocument.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace internal {
namespace {

// Parser guards: TinyXML parses elements recursively and finds duplicate attributes by a
// linear search, so deeper nesting or more attributes per element are refused up front.
const int kMaxXmlDepth = 1000;
const int kMaxXmlAttributes = 128;

// Turns CR LF and a lone CR into LF in place; writes the terminator; the new length.
long NormalizeLineEnds(char* buf, long len) {
    char* cr = static_cast<char*>(std::memchr(buf, '\r', size_t(len)));
    if (!cr) {
        buf[len] = '\0';
        return len;
    }
    long out = cr - buf;
    for (long in = out; in < len; ++in) {
        char c = buf[in];
        if (c == '\r') {
            c = '\n';
            if (in + 1 < len && buf[in + 1] == '\n') ++in;
        }
        buf[out++] = c;
    }
    buf[out] = '\0';
    return out;
}

// ---- Pre-scan of the parser's view of nesting ------------------------------------------
// Follows TinyXML's tokenising (elements, end tags, comments, CDATA, declarations, other
// "<!"/"<?" markup, quoted and unquoted attribute values) closely enough that it never
// sees less nesting than the parser would build. Where the parser would stop with an
// error the scan may refuse too: both then give 0.

// Character classes of the scan, one table lookup per byte (it runs over every byte of
// the file before the parser does).
enum : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4 };

struct CharClasses {
    unsigned char of[256];
    constexpr CharClasses() : of() {
        for (int c = 0; c < 256; ++c) {
            const bool start =
                c >= 127 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
            const bool space =
                c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
            of[c] = static_cast<unsigned char>((space ? kSpace : 0) | (start ? kNameStart : 0) |
                                               (name ? kNameChar : 0));
        }
    }
};
constexpr CharClasses kClasses;

inline bool IsXmlSpace(unsigned char c) {
    return kClasses.of[c] & kSpace;
}

inline bool IsNameStart(unsigned char c) {
    return kClasses.of[c] & kNameStart;
}

inline bool IsNameChar(unsigned char c) {
    return kClasses.of[c] & kNameChar;
}

// Also skips the byte-order-mark sequences the parser treats as blanks in UTF-8 text.
const char* SkipSpace(const char* p) {
    for (;;) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        if (IsXmlSpace(*u)) {
            ++p;
        } else if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) ||
                                    (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
            p += 3;
        } else {
            return p;
        }
    }
}

bool StartsWith(const char* p, const char* s, bool noCase) {
    size_t n = std::strlen(s);
    return noCase ? XmlDocument::AsciiCaseCompare(p, s, n) == 0 : std::strncmp(p, s, n) == 0;
}

const char* SkipName(const char* p) {
    if (!IsNameStart(static_cast<unsigned char>(*p))) return nullptr;
    while (IsNameChar(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// One attribute (name = value) as the parser reads it; null where it would fail.
const char* SkipAttribute(const char* p) {
    p = SkipName(SkipSpace(p));
    if (!p) return nullptr;
    p = SkipSpace(p);
    if (*p != '=') return nullptr;
    p = SkipSpace(p + 1);
    if (*p == '"' || *p == '\'') {
        const char* end = std::strchr(p + 1, *p);
        return end ? end + 1 : p + std::strlen(p);
    }
    while (*p && !IsXmlSpace(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>') {
        if (*p == '"' || *p == '\'') return nullptr;
        ++p;
    }
    return p;
}

// After an opaque construct ending in end: the text behind it, or the text's end.
const char* After(const char* p, const char* end) {
    const char* q = std::strstr(p, end);
    return q ? q + std::strlen(end) : p + std::strlen(p);
}

// The XML declaration: only its version, encoding and standalone values are quoted.
const char* SkipDeclaration(const char* p) {
    p += 5;
    while (*p) {
        if (*p == '>') return p + 1;
        p = SkipSpace(p);
        if (StartsWith(p, "version", true) || StartsWith(p, "encoding", true) ||
            StartsWith(p, "standalone", true)) {
            p = SkipAttribute(p);
            if (!p) return nullptr;
        } else {
            while (*p && *p != '>' && !IsXmlSpace(static_cast<unsigned char>(*p)))
                ++p;
        }
    }
    return p;
}

// In UTF-8 text the parser steps over a whole multi-byte sequence at once, as far as its
// lead byte says, without looking for the terminator inside it; a sequence cut off by the
// end of the text makes it read past the buffer. Such a text cannot be well-formed XML
// (that ends in '>' or blanks), so it is refused before parsing.
bool TailSequencesComplete(const char* buf, long len) {
    for (long i = len > 3 ? len - 3 : 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(buf[i]);
        const long need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (c < 0xF5 && i + need > len) return false;
    }
    return true;
}

// Why the shape scan refused a text.
enum ShapeResult { kShapeOk, kShapeMalformed, kShapeTooDeep, kShapeTooManyAttributes };

// The markup at which the scan stopped goes to *stop.
ShapeResult Refuse(ShapeResult why, const char* at, const char** stop) {
    *stop = at;
    return why;
}

ShapeResult XmlShape(const char* p, const char** stop) {
    int depth = 0;
    while (*p) {
        if (*p != '<') {
            p = std::strchr(p, '<'); // text between markup: let the C library skip it
            if (!p) break;
        }
        const char* at = p;
        if (StartsWith(p, "<?xml", true)) {
            p = SkipDeclaration(p);
            if (!p) return Refuse(kShapeMalformed, at, stop);
        } else if (StartsWith(p, "<!--", false)) {
            p = After(p + 4, "-->");
        } else if (StartsWith(p, "<![CDATA[", false)) {
            p = After(p + 9, "]]>");
        } else if (depth > 0 && p[1] == '/') {
            // End tag: "</" name blanks ">"
            --depth;
            const char* q = SkipName(p + 2);
            if (!q) return Refuse(kShapeMalformed, at, stop);
            q = SkipSpace(q);
            if (*q != '>') return Refuse(kShapeMalformed, at, stop);
            p = q + 1;
        } else if (IsNameStart(static_cast<unsigned char>(p[1]))) {
            if (++depth > kMaxXmlDepth) return Refuse(kShapeTooDeep, at, stop);
            p = SkipName(p + 1);
            int attributes = 0;
            for (;;) {
                p = SkipSpace(p);
                if (!*p) return kShapeOk;
                if (*p == '/') {
                    if (p[1] != '>') return Refuse(kShapeMalformed, at, stop);
                    --depth;
                    p += 2;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    break;
                }
                if (++attributes > kMaxXmlAttributes)
                    return Refuse(kShapeTooManyAttributes, at, stop);
                p = SkipAttribute(p);
                if (!p) return Refuse(kShapeMalformed, at, stop);
            }
        } else {
            // "<!DOCTYPE", "<?pi", "<" and anything else: read up to the next '>'.
            p = After(p + 1, ">");
        }
    }
    return kShapeOk;
}

// Line and column (from 1, columns in characters) of position end of a text whose line
// ends are LF.
void PositionOf(const char* text, const char* end, int* row, int* col) {
    *row = 1;
    *col = 1;
    for (const char* p = text; p < end && *p; ++p) {
        if (*p == '\n') {
            ++*row;
            *col = 1;
        } else if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
            ++*col;
        }
    }
}

} // namespace

bool XmlBufferParser::ShapeAcceptable(const char* text) {
    const char* stop = nullptr;
    return XmlShape(text, &stop) == kShapeOk;
}

int XmlBufferParser::Parse(char* buf, long len, TiXmlDocument& doc, char* reason,
                           unsigned long room, int* row, int* column) {
    int r = 0, c = 0;
    auto fail = [&](const char* why) {
        if (reason && room > 0) std::snprintf(reason, room, "%s", why);
        if (row) *row = r;
        if (column) *column = c;
        return 0;
    };
    if (!buf || len < 1) return fail("empty input");
    try {
        len = NormalizeLineEnds(buf, len);
        if (!TailSequencesComplete(buf, len)) {
            PositionOf(buf, buf + len, &r, &c);
            return fail("text ends inside a multi-byte character");
        }
        const char* stop = nullptr;
        if (ShapeResult shape = XmlShape(buf, &stop)) {
            static const char* const why[] = {"", "malformed markup",
                                              "elements nested deeper than 1000 levels",
                                              "more than 128 attributes on one element"};
            PositionOf(buf, stop, &r, &c);
            return fail(why[shape]);
        }
        doc.Parse(buf, nullptr, TIXML_DEFAULT_ENCODING);
        if (doc.Error()) {
            std::string desc = doc.ErrorDesc() ? doc.ErrorDesc() : "";
            while (!desc.empty() && (desc.back() == '.' || desc.back() == ' '))
                desc.pop_back();
            r = doc.ErrorRow();
            c = doc.ErrorCol();
            if (r < 1) {
                // The parser gives no place when the input ran out or holds no element:
                // point at the end, or at the first text that is not an element.
                const char* at = buf + std::strlen(buf);
                if (doc.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) at = SkipSpace(buf);
                PositionOf(buf, at, &r, &c);
            }
            return fail(("XML error: " + (desc.empty() ? "unreadable" : desc)).c_str());
        }
        if (reason && room > 0) reason[0] = '\0';
        if (row) *row = 0;
        if (column) *column = 0;
        return 1;
    } catch (const std::bad_alloc&) {
        r = c = 0;
        return fail("out of memory");
    }
}

} // namespace internal
