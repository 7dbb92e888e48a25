#pragma once

// Test support: tag handles built from short text lines (syntax in TreeBuilder.h), with a
// bad line reported as a test failure.
//
//     auto h = testsupport::MakeHandle({"Main/", "Main.Motor : Int", "Main.a[0..9] : DInt",
//                                        "Main.s.x : Bool addr=%IX0.0"});

#include "TreeBuilder.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// New TestHandle holding the lines (code page 65001), UpdateSize() done; asserts via
// ADD_FAILURE when a line is bad.
std::unique_ptr<TestHandle> MakeHandle(std::initializer_list<const char*> lines);
std::unique_ptr<TestHandle> MakeHandle(const std::vector<std::string>& lines);

} // namespace testsupport
