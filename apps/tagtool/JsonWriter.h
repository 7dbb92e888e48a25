#pragma once

#include <string>
#include <vector>

// Streaming writer of JSON text, indented or compact. Strings are repaired to valid UTF-8 and
// escaped (quote, backslash and every control character); other characters are kept
// as UTF-8. The caller pairs Begin/End calls and gives a Key before each object member.
class JsonWriter {
public:
    // compact: everything on one line, no blanks (JSON Lines); else indented.
    explicit JsonWriter(bool compact = false) : m_Compact(compact) {}
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(const std::string& name);
    JsonWriter& String(const std::string& text);
    JsonWriter& String(const char* text); // null for a null text
    JsonWriter& Number(long long value);
    JsonWriter& Number(double value, int decimals); // null when not finite
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // The text written so far.
    const std::string& Text() const { return m_Out; }
    // Empties the text (keeping its storage) for the next value.
    void Reset();
    // text as a quoted JSON string.
    static std::string Quote(const std::string& text);
    static void AppendQuoted(std::string& out, const std::string& text); // Quote, appended

private:
    void BeforeValue();
    JsonWriter& Open(char bracket);
    JsonWriter& Close(char bracket);

    std::string m_Out;
    std::vector<char> m_HasItems; // per open container: something written already
    bool m_AfterKey = false;
    bool m_Compact = false;
};
