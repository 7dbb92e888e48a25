#pragma once

#include <string>

// Edit distance between two names (insertions, deletions and substitutions of
// characters, UTF-8 decoded), as the tool ranks and pairs names by it.
class NameDistance {
public:
    // The distance between a and b when it is at most limit; limit + 1 otherwise (the
    // work stays within a band of limit characters). foldCase compares ASCII letters
    // without their case.
    static int Between(const std::string& a, const std::string& b, int limit, bool foldCase);
    // Characters (code points) of UTF-8 text.
    static size_t Length(const std::string& text);
};
