/*
 * Builds JSON text in m_Out. Open and Close push and pop one entry on m_HasItems per container.
 * BeforeValue uses that stack and m_AfterKey to decide whether a comma, a newline and indentation
 * come before the next key or value. Every value method calls BeforeValue and then appends its
 * text, and AppendQuoted escapes strings. The caller must pair Begin and End calls and give a Key
 * before each object member; Reset empties the text for reuse.
 */
#include "JsonWriter.h"

#include "Utf8Text.h"

#include <cmath>
#include <cstdio>

std::string JsonWriter::Quote(const std::string& text) {
    std::string out;
    AppendQuoted(out, text);
    return out;
}

void JsonWriter::AppendQuoted(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    // Most texts (keys, names, addresses) need neither repair nor escapes: one table
    // lookup per byte finds out (bit 1: escaped, bit 2: not ASCII).
    static const struct Classes {
        // The static local table is built once, on first use.
        unsigned char of[256];
        Classes() {
            for (int c = 0; c < 256; ++c)
                of[c] = static_cast<unsigned char>(
                    (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) | (c >= 0x80 ? 2 : 0));
        }
    } classes;
    // ORs together the classes of all bytes; 0 means the text can be copied as it is.
    unsigned char seen = 0;
    for (const char ch : text)
        seen |= classes.of[static_cast<unsigned char>(ch)];
    const bool ascii = (seen & 2) == 0;
    if (seen == 0) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // Repair runs only when a non-ASCII byte was seen; ASCII text that only needs escapes is used
    // unchanged.
    const std::string repaired = ascii ? std::string() : Utf8Text::Repair(text);
    const std::string& valid = ascii ? text : repaired;
    out += '"';
    for (const char ch : valid) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                // Bytes of 0x80 and above from the repaired text are copied unchanged.
                out += ch;
            }
        }
    }
    out += '"';
}

void JsonWriter::BeforeValue() {
    // A value right after its key gets no separator; Key has already placed one.
    if (m_AfterKey) {
        m_AfterKey = false;
        return;
    }
    // At top level no separator is added, so two top-level values would abut.
    if (!m_HasItems.empty()) {
        if (m_HasItems.back()) m_Out += ',';
        m_HasItems.back() = true;
        if (m_Compact) return;
        m_Out += '\n';
        // Indents by two blanks per open container.
        m_Out.append(m_HasItems.size() * 2, ' ');
    }
}

JsonWriter& JsonWriter::Open(char bracket) {
    BeforeValue();
    m_Out += bracket;
    m_HasItems.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
    // A Close with no open container writes nothing.
    if (m_HasItems.empty()) return *this;
    const bool hadItems = m_HasItems.back();
    m_HasItems.pop_back();
    // An empty container closes on the same line, giving {} or [].
    if (hadItems && !m_Compact) {
        m_Out += '\n';
        m_Out.append(m_HasItems.size() * 2, ' ');
    }
    m_Out += bracket;
    // In indented mode the outermost close ends its line.
    if (m_HasItems.empty() && !m_Compact) m_Out += '\n';
    return *this;
}

void JsonWriter::Reset() {
    m_Out.clear();
    m_HasItems.clear();
    m_AfterKey = false;
}

JsonWriter& JsonWriter::BeginObject() {
    return Open('{');
}
JsonWriter& JsonWriter::EndObject() {
    return Close('}');
}
JsonWriter& JsonWriter::BeginArray() {
    return Open('[');
}
JsonWriter& JsonWriter::EndArray() {
    return Close(']');
}

JsonWriter& JsonWriter::Key(const std::string& name) {
    BeforeValue();
    AppendQuoted(m_Out, name);
    m_Out += m_Compact ? ":" : ": ";
    m_AfterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(const std::string& text) {
    BeforeValue();
    AppendQuoted(m_Out, text);
    return *this;
}

JsonWriter& JsonWriter::String(const char* text) {
    // A null pointer is written as JSON null.
    return text ? String(std::string(text)) : Null();
}

JsonWriter& JsonWriter::Number(long long value) {
    BeforeValue();
    m_Out += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Number(double value, int decimals) {
    // NaN and infinities have no JSON form and are written as null.
    if (!std::isfinite(value)) return Null();
    char buf[64];
    // decimals is clamped to 0 through 9; for example, 1.23456 with 3 gives 1.235.
    std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals > 9 ? 9 : decimals, value);
    BeforeValue();
    m_Out += buf;
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    m_Out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    m_Out += "null";
    return *this;
}
