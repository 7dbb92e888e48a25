#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool info: project information, counts of types, nodes and tags, and load time.
class InfoCommand {
public:
    // Exit status (see TagTool); answers on out, one-line failures on err.
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
