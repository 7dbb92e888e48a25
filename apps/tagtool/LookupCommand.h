#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool lookup: the facts the host gets for each tag reference (path, base type, host
// type index, sizes, bit range, bounds, current subscripts, runtime address).
class LookupCommand {
public:
    // Exit status (see TagTool); answers on out, one-line failures on err.
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
