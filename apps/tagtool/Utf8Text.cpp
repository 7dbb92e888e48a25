/*
 * Converts text between wide strings, UTF-8 and 8-bit code pages through CodePage, and prepares
 * texts for terminal columns. Repair decodes UTF-8 to wide and encodes it back, so malformed input
 * comes out as valid UTF-8. AssignWide and AssignCodePage skip the converter for pure ASCII input.
 * OneLine and Width build on Repair and ToWide to give a printable single line and its column
 * count.
 */
#include "Utf8Text.h"

#include "CodePage.h"

#include <cstring>
#include <cwchar>

namespace {

// Code point ranges that Width counts as two columns.
bool IsWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
           (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Code points that Width counts as zero columns, the zero-width space U+200B among them.
bool IsCombining(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x200B;
}

} // namespace

std::wstring Utf8Text::ToWide(const std::string& text) {
    // UTF-8 never gives more characters than it has bytes.
    std::wstring out(text.size(), L'\0');
    const long n = CodePage::ToWide(CodePage::Utf8, text.data(), text.size(), &out[0], out.size());
    // A failed or empty conversion (n of 0 or less) yields an empty string.
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

namespace {

std::string FromWideChars(const wchar_t* text, size_t len) {
    // At most four bytes per character (a replacement character takes three).
    std::string out(len * 4, '\0');
    const long n = CodePage::FromWide(CodePage::Utf8, text, len, &out[0], out.size());
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

} // namespace

std::string Utf8Text::FromWide(const wchar_t* text) {
    std::string out;
    AssignWide(out, text);
    return out;
}

namespace {

bool IsAscii(const char* text, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

} // namespace

void Utf8Text::AssignWide(std::string& out, const wchar_t* text) {
    if (!text) {
        out.clear();
        return;
    }
    // Tag names and addresses are mostly ASCII: copy those without the converter.
    size_t n = 0;
    // n stops at the first NUL or non-ASCII character. For "Prg1" it reaches the terminator and
    // the characters are copied byte for byte; otherwise the whole text, its ASCII prefix
    // included, goes through the converter.
    while (text[n] && static_cast<unsigned long>(text[n]) < 0x80)
        ++n;
    if (text[n]) {
        out = FromWideChars(text, n + std::wcslen(text + n));
        return;
    }
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(text[i]);
}

std::string Utf8Text::Repair(const std::string& text) {
    // Pure ASCII is already valid UTF-8 and is returned unchanged.
    if (IsAscii(text.data(), text.size())) return text;
    const std::wstring wide = ToWide(text);
    return FromWideChars(wide.data(), wide.size());
}

std::string Utf8Text::Repair(const char* text) {
    return text ? Repair(std::string(text)) : "";
}

std::string Utf8Text::FromCodePage(const char* text, int codePage) {
    std::string out;
    AssignCodePage(out, text, codePage);
    return out;
}

void Utf8Text::AssignCodePage(std::string& out, const char* text, int codePage) {
    if (!text) {
        out.clear();
        return;
    }
    const size_t len = std::strlen(text);
    if (IsAscii(text, len)) {
        out.assign(text, len);
    } else if (codePage == CodePage::Utf8) {
        out = Repair(std::string(text, len));
    } else {
        // One byte never gives more than one wide character in the 8-bit code pages.
        std::wstring wide(len, L'\0');
        const long n = CodePage::ToWide(codePage, text, len, &wide[0], wide.size());
        // Only the n characters the converter produced are encoded; a failure gives an empty
        // string.
        out = FromWideChars(wide.data(), n > 0 ? size_t(n) : 0);
    }
}

std::string Utf8Text::OneLine(const char* text) {
    const std::string in = Repair(text);
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '\r' || c == '\n') {
            // A CR LF pair makes a single separator: "a\r\nb" becomes "a | b", while "\n\n" gives
            // two separators.
            if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
            out += " | ";
        } else if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) < 0xA0) {
            out += ' '; // C1 control characters (U+0080..U+009F)
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int Utf8Text::Width(const std::string& text) {
    int width = 0;
    for (const wchar_t ch : ToWide(text)) {
        const char32_t cp = static_cast<char32_t>(ch);
        // For example, "Ab" is 2, an ideograph in U+4E00..U+9FFF adds 2, and "e" followed by
        // U+0301 is 1.
        width += IsCombining(cp) ? 0 : IsWide(cp) ? 2 : 1;
    }
    return width;
}
