#include "RelativePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::string name;
    std::vector<std::string> parts; // empty: refused
};

// The archive unpacker and the project index both go through this rule; every case runs
// on 8-bit and on wide names, so the two can never drift apart again.
const Case kCases[] = {
    {"app/symbols.xml", {"app", "symbols.xml"}},
    {"app\\sub\\symbols.xml", {"app", "sub", "symbols.xml"}},
    {"./app//x/./y/", {"app", "x", "y"}},
    {"a..b/..c/d..", {"a..b", "..c", "d.."}},
    {"...", {"..."}},
    {"", {}},
    {".", {}},
    {"./", {}},
    {"/etc/passwd", {}},
    {"\\server\\share", {}},
    {"..", {}},
    {"app/../../x", {}},
    {"app\\..\\x", {}},
    {"app/..", {}},
    {std::string("app\0/x", 6), {}},
};

TEST(RelativePath, SplitsNarrowAndWideNamesAlike) {
    for (const Case& c : kCases) {
        std::vector<std::string> parts;
        const bool ok = RelativePath::Split(std::string_view(c.name), parts);
        EXPECT_EQ(ok, !c.parts.empty()) << c.name;
        if (ok) {
            EXPECT_EQ(parts, c.parts) << c.name;
        }

        std::vector<std::wstring> wide;
        const std::wstring name(c.name.begin(), c.name.end());
        const bool wideOk = RelativePath::Split(std::wstring_view(name), wide);
        EXPECT_EQ(wideOk, ok) << c.name;
        if (wideOk) {
            EXPECT_EQ(wide.size(), c.parts.size()) << c.name;
        }
    }
}

TEST(RelativePath, NullNameIsRefused) {
    std::vector<std::string> parts{"left"};
    EXPECT_FALSE(RelativePath::Split(static_cast<const char*>(nullptr), parts));
    EXPECT_TRUE(parts.empty());
}

} // namespace
