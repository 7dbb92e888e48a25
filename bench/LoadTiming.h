#pragma once

// Timing shared by the loader benchmarks, which measure a load against a bare parse of the
// same bytes: pugixml (what the loaders parse with) and TinyXML (what hosts may hand over).

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace loadtiming {

typedef std::chrono::steady_clock Clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Seconds TinyXML alone takes to parse text from buf (text.size() + 1 bytes), which is
// left holding a fresh zero-terminated copy of text for the load that follows.
inline double BareParseSeconds(const std::string& text, std::vector<char>& buf) {
    std::copy(text.begin(), text.end(), buf.begin());
    buf[text.size()] = '\0';
    auto t0 = Clock::now();
    {
        TiXmlDocument doc;
        doc.Parse(buf.data(), nullptr, TIXML_DEFAULT_ENCODING);
        benchmark::DoNotOptimize(doc.Error());
    }
    auto t1 = Clock::now();
    std::copy(text.begin(), text.end(), buf.begin());
    return Seconds(t0, t1);
}

// Seconds pugixml alone takes to parse text (copied into its own buffer, as a load does).
inline double PugiParseSeconds(const std::string& text) {
    auto t0 = Clock::now();
    {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()).status);
    }
    return Seconds(t0, Clock::now());
}

} // namespace loadtiming
