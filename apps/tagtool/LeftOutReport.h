#pragma once

#include <iosfwd>

class JsonWriter;
class LoadReport;

// The "left out" part of the tool's answers: what the loads left out of the tree, one
// line (or JSON object) per reason with its count and its first examples.
class LeftOutReport {
public:
    // "left out      N" and a line per reason (count and kind, reason, its sentence, the
    // first example), or the line "nothing left out".
    static void WriteText(const LoadReport& report, std::ostream& out);
    // The member "leftOut": [{"reason", "kind", "count", "text", "examples": [{"name",
    // "line", "column"}]}], line and column null where they are not known.
    static void WriteJson(const LoadReport& report, JsonWriter& json);
};
