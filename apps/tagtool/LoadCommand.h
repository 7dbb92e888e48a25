#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class ToolOptions;

// tagtool load: reads the document records of a host project file back (as a host does:
// the cursor after each "size=" line, then LoadFromBuffer) and shows each tree.
class LoadCommand {
public:
    // One record found in a host file.
    struct Record {
        std::string prefix; // the text before "size=" on its line
        size_t content;     // offset of the first content byte
        long long length;   // the length the header states
    };
    // The records of data in order; false with the reason when a header is malformed or
    // a record runs past the end (records before it are kept).
    static bool FindRecords(const std::string& data, std::vector<Record>& records,
                            std::string& error);
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
