/*
 * Checks that AnsiPath::ToWide converts a whole 8-bit path through the ANSI code page set with
 * CTagLib::SetAnsiCodePage. It returns Unusable for a null name or for a name one character past
 * the 4096-character limit, never a shortened result. The code page is reset to 0 afterwards.
 */
#include "AnsiPath.h"

#include "CTagLib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using internal::AnsiPath;

TEST(AnsiPath, ConvertsWholeNamesAndRefusesOthers) {
    CTagLib::SetAnsiCodePage(1252);
    std::vector<wchar_t> wide;
    ASSERT_EQ(AnsiPath::Done, AnsiPath::ToWide("/tmp/Gr\xFC\xDF"
                                               "e.xml",
                                               wide));
    EXPECT_STREQ(wide.data(), L"/tmp/Gr\u00FC\u00DFe.xml");

    // The longest name that fits, then one character more: refused, never cut.
    const std::string longest(4096, 'a');
    ASSERT_EQ(AnsiPath::Done, AnsiPath::ToWide(longest.c_str(), wide));
    EXPECT_EQ(std::wstring(wide.data()), std::wstring(4096, L'a'));
    EXPECT_EQ(AnsiPath::Unusable, AnsiPath::ToWide((longest + "a").c_str(), wide));
    EXPECT_EQ(AnsiPath::Unusable, AnsiPath::ToWide(nullptr, wide));
    CTagLib::SetAnsiCodePage(0);
}

} // namespace
