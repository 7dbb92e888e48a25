/*
 * Builds a TestHandle from short text lines through BuildTree, sets code page 65001 (UTF-8) first
 * and runs UpdateSize afterwards, reporting a bad line as a non-fatal test failure.
 */
#include "HandleBuilder.h"

#include <gtest/gtest.h>

namespace testsupport {

std::unique_ptr<TestHandle> MakeHandle(const std::vector<std::string>& lines) {
    auto handle = std::make_unique<TestHandle>();
    handle->m_CodePage = 65001;
    std::string error;
    if (!BuildTree(*handle, lines, &error)) ADD_FAILURE() << error;
    handle->UpdateSize();
    return handle;
}

std::unique_ptr<TestHandle> MakeHandle(std::initializer_list<const char*> lines) {
    return MakeHandle(std::vector<std::string>(lines.begin(), lines.end()));
}

} // namespace testsupport
