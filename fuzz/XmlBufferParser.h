#pragma once

class TiXmlDocument;

namespace internal {

// Parses XML text in place with TinyXML behind the guards TinyXML needs, for the fuzz
// targets that compare a host's TinyXML document with the loaders' own parse (the loaders
// parse with pugixml, which needs none of these): line ends are normalised, text that ends
// inside a UTF-8 sequence is refused (the parser would read past the buffer), and nesting
// or attribute counts the parser cannot handle safely (its recursion, its linear search
// for duplicate attributes) are refused before it runs. Failures come with a reason and
// the line and column.
class XmlBufferParser {
public:
    // buf holds len bytes and one more writable byte. 1 with doc parsed; 0 with
    // reason (one line of English, at most room - 1 bytes), row and column (from 1, 0 when
    // the error has no place) set. Never throws (out of memory is a failure too).
    static int Parse(char* buf, long len, TiXmlDocument& doc, char* reason, unsigned long room,
                     int* row, int* column);
    // True when the parser may be given text (nesting and attribute counts within limits,
    // markup the guards understand); text is zero-terminated with LF line ends.
    static bool ShapeAcceptable(const char* text);
};

} // namespace internal
