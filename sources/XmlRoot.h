#pragma once

#include "TagSymbolsExport.h"

#include <string>

// The first element of XML text, found without parsing the document: enough to tell
// which reader a file needs (the tool and the demo host pick loaders by it).
class TAGSYMBOLS_EXPORT XmlRoot {
public:
    // Name of the first element (with its prefix, as written), past a UTF-8 byte order
    // mark, the declaration, processing instructions, comments and a document type
    // declaration; "" when the text does not start like XML or ends before an element.
    static std::string Name(const std::string& data);
};
