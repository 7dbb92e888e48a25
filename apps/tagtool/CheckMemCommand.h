#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool checkmem: the memory-request record a host gets from CODESYSCheckMem for each
// reference of a file loaded as the CODESYS document, as hex with its fields decoded.
class CheckMemCommand {
public:
    // Exit status (see TagTool); 1 when a reference gives no record.
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
