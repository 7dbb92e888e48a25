// The tool's text output layer on arbitrary bytes: UTF-8 repair, JSON quoting, the
// one-line form and the wide round trip must give valid, consistent text.
#include "../apps/tagtool/JsonWriter.cpp"
#include "../apps/tagtool/Utf8Text.cpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool ValidUtf8(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        if (!Utf8Text::Next(text, pos, cp)) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string repaired = Utf8Text::Repair(input);
    Check(ValidUtf8(repaired));
    Check(Utf8Text::Repair(repaired) == repaired);
    if (ValidUtf8(input)) Check(repaired == input);
    Check(Utf8Text::FromWide(Utf8Text::ToWide(input).c_str()) ==
          repaired.substr(0, repaired.find('\0')));
    Check(Utf8Text::Width(repaired) >= 0);

    const std::string quoted = JsonWriter::Quote(input);
    Check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
    Check(ValidUtf8(quoted));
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

    const std::string line = Utf8Text::OneLine(input.c_str());
    Check(ValidUtf8(line));
    for (const char ch : line) {
        const unsigned char c = static_cast<unsigned char>(ch);
        Check(c >= 0x20 && c != 0x7F);
    }

    JsonWriter json;
    json.BeginObject().Key(input).String(input).Key("n").Number(static_cast<long long>(size));
    json.Key("a").BeginArray().String(input.c_str()).Null().EndArray().EndObject();
    Check(ValidUtf8(json.Text()));
    return 0;
}
