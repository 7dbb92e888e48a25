#pragma once

#include <iosfwd>
#include <string>

class ExportTable;
class TagDiff;
class ToolOptions;

// tagtool diff: what changed between the rows two sources export, as a report (a
// summary line, then the rows grouped by kind of change), CSV or JSON Lines; on standard
// output or in a file that appears only when it is complete.
class DiffCommand {
public:
    // Exit status: 0 no differences, 1 differences, 2 trouble (one-line reason on err).
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
    // The differences diff found between the rows of older and newer, in format ("text",
    // "csv" or "jsonl"); the report names the sources olderName and newerName.
    static std::string Render(const ExportTable& older, const ExportTable& newer,
                              const TagDiff& diff, const std::string& format,
                              const std::string& olderName, const std::string& newerName);
};
