#pragma once

#include <iosfwd>
#include <vector>

class CTagHandle;
class CTagNode;
class JsonWriter;
class NodeFacts;
class ToolOptions;

// tagtool tree: the tag tree, indented, with name, type, address and comment columns;
// optionally limited in depth, filtered by a filter text or by a host field kind.
class TreeCommand {
public:
    // The nodes the tree shows: a walk under the handle's masks, or with a filter its
    // matches and the paths to them.
    static std::vector<CTagNode*> Nodes(CTagHandle& handle, const ToolOptions& options);
    // The members "count" and "nodes" (each row's facts) of the current JSON object.
    static void WriteJsonNodes(JsonWriter& json, const std::vector<NodeFacts>& rows, bool direct);
    // The rows as the text table: a header, then name (indented by level), type, address
    // (when any row has one) and comment columns.
    static void WriteTable(const std::vector<NodeFacts>& rows, std::ostream& out);
    // Exit status (see TagTool); answers on out, one-line failures on err.
    static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);
};
