#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool devices FILE.project: the controllers of a PLC tool project, from the index
// of the archive beside it: name, active application and its symbol file.
class DevicesCommand {
public:
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
