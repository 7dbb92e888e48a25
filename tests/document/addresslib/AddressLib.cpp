// A small PLC address library for the tests: word areas D and W (16-bit registers,
// addressed "D100" or "D100.5" for a bit), bit areas M and X (addressed by bit number,
// "M10"), an optional station prefix ("1@") that answers keep, and range limits (register
// and bit numbers 0..9999). An address outside the limits, or one it cannot read, gets an
// answer without "@". Every call is logged for the tests to read.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define ADDRESSLIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const long kLimit = 9999;
std::string g_Log;

bool IsBitArea(const std::string& area) {
    return area == "M" || area == "X";
}
bool IsWordArea(const std::string& area) {
    return area == "D" || area == "W";
}

struct Address {
    std::string station; // with its "@", or empty
    std::string area;
    long number = 0;
    long bit = -1; // word areas only
};

bool Parse(const char* text, Address* a) {
    std::string s = text ? text : "";
    size_t at = s.find('@');
    if (at != std::string::npos) {
        a->station = s.substr(0, at + 1);
        s = s.substr(at + 1);
    }
    size_t i = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
        ++i;
    a->area = s.substr(0, i);
    if (!IsBitArea(a->area) && !IsWordArea(a->area)) return false;
    size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    if (i == digits || i - digits > 6) return false;
    a->number = std::atol(s.substr(digits, i - digits).c_str());
    if (i < s.size()) {
        if (s[i] != '.' || IsBitArea(a->area)) return false;
        size_t b = ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
        if (i == b || i != s.size() || i - b > 2) return false;
        a->bit = std::atol(s.substr(b).c_str());
        if (a->bit > 15) return false;
    }
    return a->number <= kLimit;
}

} // namespace

// Shifts address by amount bits (kind 0), words (1) or bytes (4) into result.
ADDRESSLIB_EXPORT void GetOffsetAddr(char* address, int kind, int amount, int one, char* result) {
    char line[512];
    std::snprintf(line, sizeof line, "GetOffsetAddr(%s,%d,%d,%d)\n", address ? address : "(null)",
                  kind, amount, one);
    g_Log += line;
    Address a;
    if (!Parse(address, &a) || (kind != 0 && kind != 1 && kind != 4)) {
        std::strcpy(result, "bad address");
        return;
    }
    long units = kind == 0 ? 1 : kind == 1 ? 16 : 8; // bits per amount unit
    long number = 0, bit = -1;
    if (IsBitArea(a.area)) {
        number = a.number + amount * units;
    } else {
        // A byte shift lands on the register that holds the byte; the bit part of an
        // address is kept, and a bit shift always gives one.
        long bits = a.number * 16 + (a.bit < 0 ? 0 : a.bit) + amount * units;
        number = bits / 16;
        if (a.bit >= 0 || kind == 0) bit = bits % 16;
    }
    if (number < 0 || number > kLimit) {
        std::strcpy(result, "out of range");
        return;
    }
    if (bit >= 0)
        std::snprintf(result, 257, "%s%s%ld.%ld", a.station.c_str(), a.area.c_str(), number, bit);
    else
        std::snprintf(result, 257, "%s%s%ld", a.station.c_str(), a.area.c_str(), number);
}

#ifndef ADDRESSLIB_NO_RANGE_CHECK
// Nonzero when area is bit-addressed and rest a bit number within the limits.
ADDRESSLIB_EXPORT int CheckPLCValueRange(const char* area, const char* rest, int zero) {
    char line[512];
    std::snprintf(line, sizeof line, "CheckPLCValueRange(%s,%s,%d)\n", area, rest, zero);
    g_Log += line;
    std::string full = std::string(area) + rest;
    Address a;
    return Parse(full.c_str(), &a) && IsBitArea(a.area) ? 1 : 0;
}
#endif

// The calls since the last reset, one line each.
ADDRESSLIB_EXPORT const char* AddressLibLog() {
    return g_Log.c_str();
}
ADDRESSLIB_EXPORT void AddressLibReset() {
    g_Log.clear();
}
