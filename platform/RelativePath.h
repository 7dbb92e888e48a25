#pragma once

#include <string>
#include <string_view>
#include <vector>

// The rule for names that must stay inside a folder (archive entries and link targets,
// the file names a project index gives): '/' and '\' separate components, empty and "."
// components drop out, and a name that is empty, absolute, or holds a ".." component or
// a NUL is refused.
namespace RelativePath {

// The components of name into parts; false when the rule refuses the name or no
// component is left (parts is then unspecified).
template <class Char>
bool Split(std::basic_string_view<Char> name, std::vector<std::basic_string<Char>>& parts) {
    parts.clear();
    if (name.empty() || name[0] == Char('/') || name[0] == Char('\\')) return false;
    std::basic_string<Char> part;
    for (size_t i = 0; i <= name.size(); ++i) {
        const Char c = i < name.size() ? name[i] : Char('/');
        if (c == Char('\0')) return false;
        if (c != Char('/') && c != Char('\\')) {
            part += c;
            continue;
        }
        if (part.size() == 2 && part[0] == Char('.') && part[1] == Char('.')) return false;
        if (!part.empty() && !(part.size() == 1 && part[0] == Char('.'))) parts.push_back(part);
        part.clear();
    }
    return !parts.empty();
}

// The same for a zero-terminated name; false for a null one.
template <class Char> bool Split(const Char* name, std::vector<std::basic_string<Char>>& parts) {
    parts.clear();
    return name && Split(std::basic_string_view<Char>(name), parts);
}

} // namespace RelativePath
