#include "XmlDocument.h"

#include "AsciiCase.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace internal {
namespace {

// CR LF read as LF, CDATA kept apart; attribute values keep their line breaks and tabs,
// whitespace-only texts are dropped; comments, processing instructions and declarations
// are not kept. References are replaced here, after texts are condensed (References).
// Text outside the elements is kept (a fragment) so that StopAtText sees it.
const unsigned kParseOptions = pugi::parse_eol | pugi::parse_cdata | pugi::parse_fragment;

// Blanks as TinyXML knows them (its isspace in the C locale).
inline bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The three-byte sequences (U+FEFF, U+FFFE, U+FFFF) TinyXML skips with blanks.
inline bool IsMarkSequence(const unsigned char* u) {
    return u[0] == 0xEF &&
           ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)));
}

// Condenses text in place: leading blanks and marks dropped, trailing blanks dropped, each
// inner run of blanks one space. False when nothing is left.
bool Condense(char* text) {
    const unsigned char* r = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        if (IsBlank(*r))
            ++r;
        else if (IsMarkSequence(r))
            r += 3;
        else
            break;
    }
    char* w = text;
    bool blank = false;
    for (; *r; ++r) {
        if (IsBlank(*r)) {
            blank = true;
            continue;
        }
        if (blank) *w++ = ' ';
        blank = false;
        *w++ = char(*r);
    }
    *w = '\0';
    return w != text;
}

// Appends the UTF-8 form of code point c at w (as TinyXML writes it, surrogates too).
char* PutUtf8(char* w, unsigned long c) {
    if (c < 0x80) {
        *w++ = char(c);
    } else if (c < 0x800) {
        *w++ = char(0xC0 | (c >> 6));
        *w++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *w++ = char(0xE0 | (c >> 12));
        *w++ = char(0x80 | ((c >> 6) & 0x3F));
        *w++ = char(0x80 | (c & 0x3F));
    } else {
        *w++ = char(0xF0 | (c >> 18));
        *w++ = char(0x80 | ((c >> 12) & 0x3F));
        *w++ = char(0x80 | ((c >> 6) & 0x3F));
        *w++ = char(0x80 | (c & 0x3F));
    }
    return w;
}

// Length of the reference at p ("&...;") and its code point; 0 when p begins none that
// is replaced (an unknown name, no digits, no ';', 0 or beyond U+10FFFF): it stays.
size_t Reference(const char* p, unsigned long* code) {
    static const struct {
        const char* text;
        size_t len;
        char c;
    } named[] = {{"&lt;", 4, '<'},
                 {"&gt;", 4, '>'},
                 {"&amp;", 5, '&'},
                 {"&quot;", 6, '"'},
                 {"&apos;", 6, '\''}};
    for (const auto& n : named) {
        if (std::strncmp(p, n.text, n.len) == 0) {
            *code = static_cast<unsigned char>(n.c);
            return n.len;
        }
    }
    if (p[1] != '#') return 0;
    const bool hex = p[2] == 'x';
    const char* q = p + (hex ? 3 : 2);
    unsigned long value = 0;
    const char* digits = q;
    for (;; ++q) {
        int d = *q >= '0' && *q <= '9'          ? *q - '0'
                : hex && *q >= 'a' && *q <= 'f' ? *q - 'a' + 10
                : hex && *q >= 'A' && *q <= 'F' ? *q - 'A' + 10
                                                : -1;
        if (d < 0) break;
        value = value * (hex ? 16 : 10) + unsigned(d);
        if (value > 0x10FFFF) return 0;
    }
    if (q == digits || *q != ';' || value == 0) return 0;
    *code = value;
    return size_t(q + 1 - p);
}

// Replaces the references in text, in place (the text only gets shorter).
void References(char* text) {
    char* r = std::strchr(text, '&');
    if (!r) return;
    char* w = r;
    while (*r) {
        unsigned long code = 0;
        size_t len = *r == '&' ? Reference(r, &code) : 0;
        if (len) {
            w = PutUtf8(w, code);
            r += len;
        } else {
            *w++ = *r++;
        }
    }
    *w = '\0';
}

// text with CR LF and lone CR read as LF (TinyXML leaves them when a host parses text
// from memory); text itself when it holds no CR.
const char* LineEnds(const char* text, std::string& scratch) {
    if (!std::strchr(text, '\r')) return text;
    scratch.clear();
    for (const char* p = text; *p; ++p) {
        if (*p != '\r')
            scratch += *p;
        else if (p[1] != '\n')
            scratch += '\n';
    }
    return scratch.c_str();
}

bool AllBlank(const char* text) {
    for (; *text; ++text)
        if (!IsBlank(static_cast<unsigned char>(*text))) return false;
    return true;
}

// Line and column (from 1, columns in characters) of offset in text; CR LF and a lone CR
// end a line as LF does.
// A leading byte-order mark is no column.
void PositionIn(const char* text, size_t offset, int* row, int* column) {
    int r = 1, c = 1;
    const size_t start =
        offset >= 3 && IsMarkSequence(reinterpret_cast<const unsigned char*>(text)) ? 3 : 0;
    for (size_t i = start; i < offset; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n' || (ch == '\r' && (i + 1 >= offset || text[i + 1] != '\n'))) {
            ++r;
            c = 1;
        } else if (ch != '\r' && (ch & 0xC0) != 0x80) {
            ++c;
        }
    }
    *row = r;
    *column = c;
}

// Index of e among the element children of its parent.
size_t ElementIndex(pugi::xml_node e) {
    size_t i = 0;
    for (pugi::xml_node s = e.previous_sibling(); s; s = s.previous_sibling())
        if (s.type() == pugi::node_element) ++i;
    return i;
}

} // namespace

int XmlDocument::Fail(const char* reason, const char* at) {
    m_Error = reason;
    m_ErrorRow = m_ErrorColumn = 0;
    if (at && m_Text) PositionIn(m_Text, size_t(at - m_Text), &m_ErrorRow, &m_ErrorColumn);
    m_Doc.reset();
    return 0;
}

int XmlDocument::Parse(const char* text, long len) {
    m_Text = text;
    m_Length = len > 0 ? size_t(len) : 0;
    m_Tiny = nullptr;
    m_Breaks.clear();
    m_Error.clear();
    m_ErrorRow = m_ErrorColumn = 0;
    m_Doc.reset();
    if (!text || len < 1) return Fail("empty input", nullptr);
    try {
        pugi::xml_parse_result r =
            m_Doc.load_buffer(text, m_Length, kParseOptions, pugi::encoding_utf8);
        if (r.status == pugi::status_out_of_memory) return Fail("out of memory", nullptr);
        if (r && !StopAtText()) return 0;
        if (r && !FirstElement(m_Doc)) r.status = pugi::status_no_document_element;
        if (r.status == pugi::status_no_document_element) {
            // Only text or nothing: point at the first text that is not blank.
            const char* p = text;
            while (p < text + m_Length && IsBlank(static_cast<unsigned char>(*p)))
                ++p;
            return Fail("XML error: no element found", p);
        }
        if (!r) {
            std::string why = std::string("XML error: ") + r.description();
            const size_t at = std::min(size_t(r.offset > 0 ? r.offset : 0), m_Length);
            return Fail(why.c_str(), text + at);
        }
        if (std::memchr(text, '&', m_Length) && !ReplaceReferences())
            return Fail("out of memory", nullptr);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory", nullptr);
    }
    return 1;
}

bool XmlDocument::StopAtText() {
    pugi::xml_node n = m_Doc.first_child();
    bool element = false;
    while (n && (n.type() != pugi::node_pcdata || !Condense(const_cast<char*>(n.value())))) {
        element = element || n.type() == pugi::node_element;
        n = n.next_sibling();
    }
    if (n && !element) {
        const ptrdiff_t at = n.offset_debug();
        const char* p = at >= 0 ? m_Text + at : nullptr;
        while (p && p < m_Text + m_Length && IsBlank(static_cast<unsigned char>(*p)))
            ++p;
        Fail("XML error: text outside the root element", p);
        return false;
    }
    while (n) {
        pugi::xml_node next = n.next_sibling();
        m_Doc.remove_child(n);
        n = next;
    }
    return true;
}

int XmlDocument::ReplaceReferences() {
    // Every node once, without recursion. A text is condensed before its references are
    // replaced, so that blanks written as references stay; it is then kept as CDATA, which
    // Text() gives as it stands.
    pugi::xml_node n = m_Doc.first_child();
    while (n) {
        pugi::xml_node next = n.first_child();
        if (n.type() == pugi::node_element) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                References(const_cast<char*>(a.value()));
        } else if (n.type() == pugi::node_pcdata && std::strchr(n.value(), '&')) {
            char* text = const_cast<char*>(n.value());
            Condense(text);
            References(text);
            pugi::xml_node parent = n.parent();
            if (!AllBlank(text)) {
                pugi::xml_node kept = parent.insert_child_before(pugi::node_cdata, n);
                if (!kept || !kept.set_value(text)) return 0;
            }
            next = n.next_sibling();
            if (!next)
                for (pugi::xml_node up = parent; up && !next && up != m_Doc; up = up.parent())
                    next = up.next_sibling();
            parent.remove_child(n);
            n = next;
            continue;
        }
        if (!next)
            for (pugi::xml_node up = n; up && !next && up != m_Doc; up = up.parent())
                next = up.next_sibling();
        n = next;
    }
    return 1;
}

int XmlDocument::Adopt(const TiXmlDocument& doc) {
    m_Text = nullptr;
    m_Length = 0;
    m_Tiny = &doc;
    m_Breaks.clear();
    m_Error.clear();
    m_ErrorRow = m_ErrorColumn = 0;
    m_Doc.reset();
    try {
        // Depth first without recursion: a host's document may nest as deep as it likes.
        struct Frame {
            const TiXmlNode* next;
            pugi::xml_node to;
        };
        std::vector<Frame> stack;
        std::string scratch;
        stack.push_back({doc.FirstChild(), m_Doc});
        while (!stack.empty()) {
            const TiXmlNode* n = stack.back().next;
            if (!n) {
                stack.pop_back();
                continue;
            }
            stack.back().next = n->NextSibling();
            pugi::xml_node to = stack.back().to;
            if (const TiXmlElement* e = n->ToElement()) {
                pugi::xml_node c = to.append_child(pugi::node_element);
                if (!c || !c.set_name(e->Value())) return Fail("out of memory", nullptr);
                for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
                    pugi::xml_attribute x = c.append_attribute(a->Name());
                    if (!x || !x.set_value(LineEnds(a->Value(), scratch)))
                        return Fail("out of memory", nullptr);
                }
                if (e->FirstChild()) stack.push_back({e->FirstChild(), c});
            } else if (const TiXmlText* t = n->ToText()) {
                // TinyXML replaced the references already and, unless the host turned it
                // off, condensed the text before: then it is final, like CDATA, and any CR
                // left in it was written as a reference.
                const bool condensed = !t->CDATA() && TiXmlBase::IsWhiteSpaceCondensed();
                pugi::xml_node c =
                    to.append_child(t->CDATA() || condensed ? pugi::node_cdata : pugi::node_pcdata);
                if (!c || !c.set_value(condensed ? t->Value() : LineEnds(t->Value(), scratch)))
                    return Fail("out of memory", nullptr);
            }
        }
    } catch (const std::bad_alloc&) {
        return Fail("out of memory", nullptr);
    }
    return 1;
}

uint32_t XmlDocument::Breaks(size_t from, size_t to) const {
    // Plain compares over the bytes, which the compiler turns into vector code; to is
    // below m_Length, so the byte after each one can be read.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(m_Text);
    uint32_t n = 0;
    for (size_t i = from; i < to; ++i)
        n += uint32_t((u[i] == '\n') | ((u[i] == '\r') & (u[i + 1] != '\n')));
    return n;
}

void XmlDocument::Position(pugi::xml_node e, int* line, int* column) const {
    *line = *column = 0;
    if (!e) return;
    if (m_Text) {
        const ptrdiff_t offset = e.offset_debug();
        if (offset < 0 || size_t(offset) >= m_Length) return;
        // offset_debug points at the name; the element begins at its '<'.
        const size_t at = offset > 0 ? size_t(offset) - 1 : 0;
        // Lines ended before at: counted a chunk at a time, each chunk once, only as far
        // as asked (a load asks for the places of a few examples).
        const size_t chunk = at / kChunk;
        if (m_Breaks.empty()) m_Breaks.push_back(0);
        while (m_Breaks.size() <= chunk) {
            const size_t k = m_Breaks.size() - 1;
            m_Breaks.push_back(m_Breaks[k] + Breaks(k * kChunk, (k + 1) * kChunk));
        }
        const size_t row = 1 + m_Breaks[chunk] + Breaks(chunk * kChunk, at);
        // The line begins after the last break before at (CR LF ends at its LF).
        size_t from = at;
        while (from > 0 && m_Text[from - 1] != '\n' &&
               (m_Text[from - 1] != '\r' || m_Text[from] == '\n'))
            --from;
        int col = 1;
        if (from == 0 && at >= 3 && IsMarkSequence(reinterpret_cast<const unsigned char*>(m_Text)))
            from = 3;
        for (size_t i = from; i < at; ++i)
            if ((static_cast<unsigned char>(m_Text[i]) & 0xC0) != 0x80) ++col;
        *line = int(row);
        *column = col;
        return;
    }
    if (!m_Tiny) return;
    // The same element of the host's document: follow the path of element indexes down.
    std::vector<size_t> path;
    for (pugi::xml_node n = e; n && n.type() == pugi::node_element; n = n.parent())
        path.push_back(ElementIndex(n));
    const TiXmlNode* at = m_Tiny;
    for (size_t k = path.size(); k-- > 0 && at;) {
        const TiXmlElement* c = at->FirstChildElement();
        for (size_t i = 0; c && i < path[k]; ++i)
            c = c->NextSiblingElement();
        at = c;
    }
    if (at) {
        *line = at->Row();
        *column = at->Column();
    }
}

const char* XmlDocument::Text(pugi::xml_node e) {
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_cdata) return c.value();
        if (c.type() != pugi::node_pcdata) return nullptr;
        // A text without references; it lives in the document's own writable memory, and
        // condensing only shortens it (and changes nothing the second time).
        char* text = const_cast<char*>(c.value());
        if (Condense(text)) return text;
    }
    return nullptr;
}

pugi::xml_node XmlDocument::FirstElement(pugi::xml_node parent) {
    pugi::xml_node c = parent.first_child();
    while (c && c.type() != pugi::node_element)
        c = c.next_sibling();
    return c;
}

pugi::xml_node XmlDocument::NextElement(pugi::xml_node e) {
    pugi::xml_node c = e.next_sibling();
    while (c && c.type() != pugi::node_element)
        c = c.next_sibling();
    return c;
}

pugi::xml_node XmlDocument::Child(pugi::xml_node parent, const char* name) {
    return parent.child(name);
}

const char* XmlDocument::Attribute(pugi::xml_node e, const char* name) {
    pugi::xml_attribute a = e.attribute(name);
    return a ? a.value() : nullptr;
}

int XmlDocument::AsciiCaseCompare(const char* a, const char* b, unsigned long n) {
    return AsciiCase::Compare(a, b, n);
}

} // namespace internal
