#pragma once

#include <string>

// UTF-8 helpers of the tool: wide text to UTF-8, repair of malformed input, and the
// single-line, terminal-safe form of texts shown in columns.
class Utf8Text {
public:
    // UTF-8 form of wide text; "" for null. Code points that UTF-8 cannot carry
    // (surrogates, above U+10FFFF) become U+FFFD.
    static std::string FromWide(const wchar_t* text);
    // Wide form of UTF-8 text; malformed sequences become U+FFFD.
    static std::wstring ToWide(const std::string& text);
    // text with every malformed sequence (bad lead byte, missing continuation, overlong
    // form, surrogate, beyond U+10FFFF) replaced by U+FFFD; "" for null.
    static std::string Repair(const char* text);
    static std::string Repair(const std::string& text);
    // Decodes one code point of valid or malformed text at pos and advances pos by at
    // least one byte; false (and U+FFFD in cp) for a malformed sequence.
    static bool Next(const std::string& text, size_t& pos, char32_t& cp);
    // Appends the UTF-8 form of cp (U+FFFD for a value UTF-8 cannot carry).
    static void Append(std::string& out, char32_t cp);
    // Repaired text on one line: line breaks become " | ", other control characters
    // (escape sequences included) become blanks.
    static std::string OneLine(const char* text);
    // Terminal columns the (repaired) text takes: 2 for East Asian wide characters,
    // 0 for combining marks, 1 otherwise.
    static int Width(const std::string& text);
};
