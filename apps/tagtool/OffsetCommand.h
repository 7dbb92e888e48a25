#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool offset: the reference that lies a number of elements (or bits) after another.
class OffsetCommand {
public:
    // Exit status (see TagTool); answers on out, one-line failures on err.
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
