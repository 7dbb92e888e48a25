#include "Utf8Text.h"

namespace {

const char32_t kReplacement = 0xFFFD;

bool IsWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
           (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

bool IsCombining(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x200B;
}

} // namespace

void Utf8Text::Append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf8Text::FromWide(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text)
        Append(out, static_cast<char32_t>(static_cast<unsigned>(*text)));
    return out;
}

std::wstring Utf8Text::ToWide(const std::string& text) {
    std::wstring out;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        Next(text, pos, cp);
        out += static_cast<wchar_t>(cp);
    }
    return out;
}

bool Utf8Text::Next(const std::string& text, size_t& pos, char32_t& cp) {
    const unsigned char lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        cp = lead;
        return true;
    }
    int more;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, min = 0x80, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, min = 0x800, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, min = 0x10000, cp = lead & 0x07;
    } else {
        cp = kReplacement;
        return false;
    }
    for (int i = 0; i < more; ++i) {
        if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) {
            cp = kReplacement; // the byte that broke the sequence starts the next one
            return false;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacement;
        return false;
    }
    return true;
}

std::string Utf8Text::Repair(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        Next(text, pos, cp);
        Append(out, cp);
    }
    return out;
}

std::string Utf8Text::Repair(const char* text) {
    return text ? Repair(std::string(text)) : "";
}

std::string Utf8Text::OneLine(const char* text) {
    const std::string in = Repair(text);
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '\r' || c == '\n') {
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
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        Next(text, pos, cp);
        width += IsCombining(cp) ? 0 : IsWide(cp) ? 2 : 1;
    }
    return width;
}
