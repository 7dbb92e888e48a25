#pragma once

// For the compile-time checks beside the loaders' keyword tables: true when table[k] is
// exactly text.
constexpr bool KeywordIs(const char* const* table, int k, const char* text) {
    const char* word = table[k];
    while (*word && *word == *text)
        ++word, ++text;
    return *word == *text;
}
