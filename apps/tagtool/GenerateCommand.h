#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool generate: writes a synthetic symbol configuration for benchmarks and demos.
class GenerateCommand {
public:
    // Exit status (see TagTool); answers on out, one-line failures on err.
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
