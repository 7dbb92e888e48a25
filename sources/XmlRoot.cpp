/*
 * Finds the name of the first element by scanning from the start of the text. It skips an optional
 * UTF-8 byte order mark, whitespace, comments, "<?...?>" constructs and "<!...>" declarations
 * until it reaches a '<' that starts none of these. Any other character, or a construct left
 * unclosed, gives "".
 */
#include "XmlRoot.h"

namespace {

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string XmlRoot::Name(const std::string& data) {
    size_t i = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t n = data.size();
    for (;;) {
        while (i < n && IsXmlSpace(data[i]))
            ++i;
        if (i >= n || data[i] != '<') return "";
        size_t end;
        // "<!--" must be tested before "<!", or a comment would be skipped as a declaration and
        // end at its first '>'.
        if (data.compare(i, 4, "<!--") == 0) {
            end = data.find("-->", i + 4);
            if (end == std::string::npos) return "";
            i = end + 3;
        } else if (data.compare(i, 2, "<?") == 0) {
            end = data.find("?>", i + 2);
            if (end == std::string::npos) return "";
            i = end + 2;
        } else if (data.compare(i, 2, "<!") == 0) {
            // <!DOCTYPE ...> with an optional internal subset in brackets.
            end = data.find_first_of("[>", i + 2);
            // With an internal subset, the closing '>' is searched for only after ']', so
            // "<!DOCTYPE a [<!ENTITY x 'y'>]>" ends at its last '>'.
            if (end != std::string::npos && data[end] == '[') end = data.find(']', end);
            if (end != std::string::npos) end = data.find('>', end);
            if (end == std::string::npos) return "";
            i = end + 1;
        } else {
            size_t j = i + 1;
            while (j < n && !IsXmlSpace(data[j]) && data[j] != '>' && data[j] != '/')
                ++j;
            // The prefix is kept as written: "<ns:Root a='1'>" gives "ns:Root", and "<>" gives "".
            return data.substr(i + 1, j - i - 1);
        }
    }
}
