// The tool's text output layer on arbitrary bytes: UTF-8 repair, JSON quoting, the
// one-line form and the wide round trip must give valid, consistent text.
#include "JsonWriter.h"
#include "Utf8Text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Independent well-formedness check (shortest forms, no surrogates, at most U+10FFFF).
bool ValidUtf8(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[pos++]);
        if (lead < 0x80) continue;
        int more;
        char32_t cp, min;
        // Only C2..DF, E0..EF and F0..F4 can lead a sequence, so C0, C1, F5..FF and stray
        // continuation bytes fail here.
        if (lead >= 0xC2 && lead <= 0xDF)
            more = 1, min = 0x80, cp = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            more = 2, min = 0x800, cp = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            more = 3, min = 0x10000, cp = lead & 0x07;
        else
            return false;
        // Each of the 'more' following bytes must be 10xxxxxx; a sequence cut off by the end of
        // the text fails.
        for (int i = 0; i < more; ++i, ++pos) {
            if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (static_cast<unsigned char>(text[pos]) & 0x3F);
        }
        // Overlong forms fall below min; for example, E0 80 80 decodes to 0, which is less than
        // 0x800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string repaired = Utf8Text::Repair(input);
    Check(ValidUtf8(repaired));
    // Repairing twice changes nothing.
    Check(Utf8Text::Repair(repaired) == repaired);
    if (ValidUtf8(input)) Check(repaired == input);
    // The wide round trip goes through a C string, so it stops at the first NUL; find gives npos
    // when there is none, and then the whole repaired text is compared.
    Check(Utf8Text::FromWide(Utf8Text::ToWide(input).c_str()) ==
          repaired.substr(0, repaired.find('\0')));
    Check(Utf8Text::Width(repaired) >= 0);

    const std::string quoted = JsonWriter::Quote(input);
    Check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
    Check(ValidUtf8(quoted));
    // Scans only between the quotes: control characters and DEL must appear escaped. A backslash
    // takes the next character with it, which may not be the closing quote; for example, in "\""
    // the backslash at 1 skips to 2, and 3 is still inside the string.
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(quoted[i]);
        Check(c >= 0x20 && c != 0x7F);
        if (c == '\\') {
            ++i; // the escaped character
            Check(i + 1 < quoted.size());
        } else {
            Check(c != '"');
        }
    }

    // OneLine takes a C string, so it only sees the text up to the first NUL.
    const std::string line = Utf8Text::OneLine(input.c_str());
    Check(ValidUtf8(line));
    for (const char ch : line) {
        const unsigned char c = static_cast<unsigned char>(ch);
        Check(c >= 0x20 && c != 0x7F);
    }

    JsonWriter json;
    // The raw input serves as both key and value, so the writer must make arbitrary bytes valid on
    // both paths; the c_str form below stops at the first NUL.
    json.BeginObject().Key(input).String(input).Key("n").Number(static_cast<long long>(size));
    json.Key("a").BeginArray().String(input.c_str()).Null().EndArray().EndObject();
    Check(ValidUtf8(json.Text()));
    return 0;
}
