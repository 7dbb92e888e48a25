#pragma once

#include <string>

// UTF-8 helpers of the tool: wide text to UTF-8, repair of malformed input, and the
// single-line, terminal-safe form of texts shown in columns. The conversions are the
// library's own (code page 65001), so the tool shows text exactly as lookups see it.
class Utf8Text {
public:
    // UTF-8 form of wide text; "" for null. Code points that UTF-8 cannot carry
    // (lone surrogates, above U+10FFFF) become U+FFFD.
    static std::string FromWide(const wchar_t* text);
    // out = FromWide(text), reusing out's storage.
    static void AssignWide(std::string& out, const wchar_t* text);
    // Wide form of UTF-8 text; malformed sequences become U+FFFD.
    static std::wstring ToWide(const std::string& text);
    // text with every malformed sequence (bad lead byte, missing continuation, overlong
    // form, surrogate, beyond U+10FFFF) replaced by U+FFFD; "" for null.
    static std::string Repair(const char* text);
    static std::string Repair(const std::string& text);
    // UTF-8 form of 8-bit text in codePage (65001: repaired as above); "" for null.
    static std::string FromCodePage(const char* text, int codePage);
    // out = FromCodePage(text, codePage), reusing out's storage.
    static void AssignCodePage(std::string& out, const char* text, int codePage);
    // Repaired text on one line: line breaks become " | ", other control characters
    // (escape sequences included) become blanks.
    static std::string OneLine(const char* text);
    // Terminal columns the (repaired) text takes: 2 for East Asian wide characters,
    // 0 for combining marks, 1 otherwise.
    static int Width(const std::string& text);
};
