#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool export: the tags of the sources as a flat list (CSV or JSON Lines) for other
// tools, on standard output or in a file that appears only when it is complete.
class ExportCommand {
public:
    // Exit status (see TagTool); the list on out (without -o), one-line failures on err.
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
