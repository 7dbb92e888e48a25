#pragma once

#include <iosfwd>

class ToolOptions;

// tagtool save: a host project file holding the document record of a file, as a host
// stores a tag document (the prefix, "size=N", the file's bytes).
class SaveCommand {
public:
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
