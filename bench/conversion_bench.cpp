// UTF-8 to wide and back, for ASCII tag names and for CJK text, into caller buffers.
#include "CTagLib.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Repeats one dotted tag path and truncates to exactly `bytes`, so the last name may be cut short;
// every byte is 7-bit, so one UTF-8 byte is one wide character.
std::string AsciiText(size_t bytes) {
    std::string s;
    while (s.size() < bytes)
        s += "Application.PLC_PRG.Motor[3].Speed_Setpoint.";
    s.resize(bytes);
    return s;
}

// Appends only whole three-byte characters, so the result is `bytes` rounded down to a multiple of
// 3: 33 gives 11 characters, 32 would give 30 bytes.
std::string CjkText(size_t bytes) {
    std::string s;
    while (s.size() + 3 <= bytes)
        s += "\xE6\xB8\xA9"; // U+6E29
    return s;
}

void Utf8ToWide(benchmark::State& state, const std::string& text) {
    std::vector<wchar_t> out(text.size() + 1);
    // The room passed is the byte count; it is never below the character count (one per ASCII
    // byte, one per three CJK bytes), and the vector keeps one extra element.
    const int room = static_cast<int>(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(CTagLib::Utf82W(text.c_str(), out.data(), room));
    // Throughput counts UTF-8 input bytes, so a CJK run converts a third as many characters per
    // reported byte as an ASCII run.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void WideToUtf8(benchmark::State& state, const std::string& text) {
    std::vector<wchar_t> wide(text.size() + 1);
    // The wide text is made once, outside the timed loop, so only W2Utf8 is measured; this
    // conversion's result is not checked.
    CTagLib::Utf82W(text.c_str(), wide.data(), static_cast<int>(text.size()));
    std::vector<char> out(text.size() + 1);
    // Converting back yields as many UTF-8 bytes as the original text, so its size is the room
    // given.
    const int room = static_cast<int>(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(CTagLib::W2Utf8(wide.data(), out.data(), room));
    // Reported bytes are the UTF-8 size, not the size of the wide input, so both directions report
    // the same byte count.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Utf82W_Ascii(benchmark::State& state) {
    Utf8ToWide(state, AsciiText(static_cast<size_t>(state.range(0))));
}
void BM_Utf82W_Cjk(benchmark::State& state) {
    Utf8ToWide(state, CjkText(static_cast<size_t>(state.range(0))));
}
void BM_W2Utf8_Ascii(benchmark::State& state) {
    WideToUtf8(state, AsciiText(static_cast<size_t>(state.range(0))));
}
void BM_W2Utf8_Cjk(benchmark::State& state) {
    WideToUtf8(state, CjkText(static_cast<size_t>(state.range(0))));
}
// The ANSI code page (1252) for 7-bit text, as a CSV tag source uses it.
void BM_Ascii2W_Ascii(benchmark::State& state) {
    std::string text = AsciiText(static_cast<size_t>(state.range(0)));
    std::vector<wchar_t> out(text.size() + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CTagLib::Ascii2W(text.c_str(), out.data(), static_cast<int>(text.size())));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// 32 bytes: a typical tag name; 25,599: a full rotating buffer.
BENCHMARK(BM_Utf82W_Ascii)->Arg(32)->Arg(25599);
// 33 and 25,599 are multiples of 3 (11 and 8,533 characters), so CjkText fills the whole requested
// length.
BENCHMARK(BM_Utf82W_Cjk)->Arg(33)->Arg(25599);
BENCHMARK(BM_W2Utf8_Ascii)->Arg(32)->Arg(25599);
BENCHMARK(BM_W2Utf8_Cjk)->Arg(33)->Arg(25599);
BENCHMARK(BM_Ascii2W_Ascii)->Arg(32)->Arg(25599);

} // namespace
