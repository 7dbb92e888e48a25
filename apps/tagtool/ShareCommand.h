#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool share: a tag-sharing import of the named tables from a folder, listing what
// each name gave (a table with its tag count, or why it gave none).
class ShareCommand {
public:
    // Exit status (see TagTool); 1 when a name gave no table.
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
