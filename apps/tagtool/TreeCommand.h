#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool tree: the tag tree, indented, with name, type, address and comment columns;
// optionally limited in depth, filtered by a filter text or by a host field kind.
class TreeCommand {
public:
    // Exit status (see TagTool); answers on out, one-line failures on err.
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
