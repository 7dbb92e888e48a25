#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class CTagHandle;
class JsonWriter;
class TagCheck;
class ToolOptions;

// tagtool check: whether the tag references an HMI project uses resolve in a source;
// for those that do not, close references that do (led by the rename diff finds from an
// earlier source with --was).
class CheckCommand {
public:
    // One reference of a list and the line it stands on (0 for one on the command line).
    struct Ref {
        std::string text;
        int line = 0;
    };
    // The references of a list text: one a line, blanks around them dropped (and a
    // byte order mark before the first); blank lines and lines starting with '#' skipped.
    static std::vector<Ref> ReadList(const std::string& text);
    // Checks refs in handle and writes the answers: a line each (and the suggestions) to
    // text, or with the options' --json an object each into json's open array. The
    // number of references that do not resolve.
    static size_t Answer(CTagHandle& handle, TagCheck& check, const std::vector<Ref>& refs,
                         const ToolOptions& options, std::string& text, JsonWriter& json);
    // Exit status: 0 all resolve, 1 any does not, 2 trouble (one-line reason on err).
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
