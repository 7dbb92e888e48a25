#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;

namespace internal {

// The parsed XML every loader reads: a pugixml document made either from bytes (Parse)
// or from a document a host parsed with TinyXML (Adopt), so that one loader walks both.
// The rules that make the two the same live here and nowhere else:
// - texts: Text() gives an element's text as TinyXML condenses it (leading and trailing
//   blanks dropped, each inner run of blanks one space, before references are replaced,
//   so that blanks written as references stay; CDATA verbatim), whichever parser read it;
//   a text that holds only blanks is none;
// - comments, processing instructions, declarations and DOCTYPE are not content;
// - the document ends at text after the root element; text before it is an error;
// - bytes are taken as they stand (UTF-8 expected; no transcoding of declared encodings),
//   a leading byte-order mark is skipped, CR LF and lone CR read as LF everywhere (also
//   inside attribute values, whose line breaks stay), the five predefined entities and
//   numeric character references up to U+10FFFF are replaced; any other '&' stays as
//   it is.
// Not copyable; one load at a time.
class XmlDocument {
public:
    XmlDocument() = default;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses len bytes at text, which stays unchanged and need not be terminated; it must
    // outlive Position() calls. 1, or 0 with Error(), ErrorRow() and ErrorColumn() set
    // (also for no input, no element, and out of memory). Never throws.
    int Parse(const char* text, long len);
    // Copies the elements, attributes and texts of a document TinyXML parsed; doc must
    // outlive Position() calls. 1, or 0 (out of memory). Never throws. A host that turned
    // TinyXML's condensing off gets blanks written as references condensed too.
    int Adopt(const TiXmlDocument& doc);

    pugi::xml_node Root() const { return m_Doc; }         // the document node
    const char* Error() const { return m_Error.c_str(); } // "" after success
    int ErrorRow() const { return m_ErrorRow; }           // from 1; 0 when it has no place
    int ErrorColumn() const { return m_ErrorColumn; }

    // Line and column (from 1, columns in characters) where element e begins, as far as
    // the source tells: both 0 when unknown.
    void Position(pugi::xml_node e, int* line, int* column) const;

    // ---- Reading elements (null handles give null / empty results) -------------------
    // The element's text (see above): null when its first content is not text, or when
    // the text is made only of blanks. Condenses in place; valid while the document is.
    static const char* Text(pugi::xml_node e);
    static pugi::xml_node FirstElement(pugi::xml_node parent);
    static pugi::xml_node NextElement(pugi::xml_node e);
    // First child element named name (exact case).
    static pugi::xml_node Child(pugi::xml_node parent, const char* name);
    // Value of attribute name (exact case), null when absent.
    static const char* Attribute(pugi::xml_node e, const char* name);
    // Compare of at most n bytes that folds ASCII letters only, so that the host's locale
    // (a Turkish one folds 'I' elsewhere) cannot change what a file means.
    static int AsciiCaseCompare(const char* a, const char* b, unsigned long n = ~0ul);

private:
    int Fail(const char* reason, const char* at);
    int ReplaceReferences();
    bool StopAtText(); // false (and failed) for text before the root element
    uint32_t Breaks(size_t from, size_t to) const; // line breaks in [from, to), to < m_Length

    pugi::xml_document m_Doc;
    std::string m_Error;
    int m_ErrorRow = 0;
    int m_ErrorColumn = 0;
    const char* m_Text = nullptr; // the parsed bytes (Parse)
    size_t m_Length = 0;
    enum : size_t { kChunk = 1 << 16 };
    mutable std::vector<size_t> m_Breaks;  // line breaks before each chunk, made as needed
    const TiXmlDocument* m_Tiny = nullptr; // the adopted document (Adopt)
};

} // namespace internal
