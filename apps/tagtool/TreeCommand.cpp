/*
 * Runs the tree command. Run loads the sources through SymbolLoader, applies the optional memory
 * kind, takes the nodes from Nodes, turns each kept node into a NodeFacts row, and writes the rows
 * either as one JSON object or as the text table. Nodes either walks the handle under its leaf and
 * branch masks or, with a filter, asks FilterName for the matches. Null entries and nodes at or
 * below the depth limit get no row.
 */
#include "TreeCommand.h"

#include "CTagHandle.h"
#include "JsonWriter.h"
#include "NodeFacts.h"
#include "SymbolLoader.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

const int kMaxNameColumn = 60;
const int kMaxTypeColumn = 40;

// Appends the gap after a cell: the spaces still missing to reach target, plus two separating
// blanks. For example, width 4 and target 10 give 8 spaces, and a cell already past target (width
// 70, target 60) still gets 2.
void Pad(std::string& line, int width, int target) {
    line.append(static_cast<size_t>(std::max(target - width, 0) + 2), ' ');
}

} // namespace

std::vector<CTagNode*> TreeCommand::Nodes(CTagHandle& handle, const ToolOptions& o) {
    std::vector<CTagNode*> nodes;
    if (!o.hasFilter) {
        handle.GetAllNodes(&nodes);
        return nodes;
    }
    // Every node, whatever the walk masks say: the filter needs room for all of them.
    const unsigned leaf = handle.m_LeafMask, branch = handle.m_BranchMask;
    // Zeroing both masks makes GetAllNodes return every node, so all.size() bounds what FilterName
    // can write; the masks are restored right after.
    handle.m_LeafMask = handle.m_BranchMask = 0;
    std::vector<CTagNode*> all;
    handle.GetAllNodes(&all);
    handle.m_LeafMask = leaf;
    handle.m_BranchMask = branch;
    // The buffer has one slot more than the node count. A FilterName result of zero or less gives
    // no nodes, and a larger one is cut to the buffer size.
    const size_t room = all.size() + 1;
    nodes.assign(room, nullptr);
    const std::wstring filter = Utf8Text::ToWide(o.filter);
    const int n = handle.FilterName(filter.c_str(), nodes.data(), 0);
    nodes.resize(n > 0 ? std::min(static_cast<size_t>(n), room) : 0);
    return nodes;
}

int TreeCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    SymbolLoader loader;
    if (!loader.Load(o, err)) return TagTool::BadInput;
    CTagHandle& handle = *loader.Handle();

    if (o.kind >= 0) handle.SetMemSize(static_cast<unsigned char>(o.kind));

    const std::vector<CTagNode*> nodes = Nodes(handle, o);

    // CODESYS symbolic addresses repeat the path, so they are shown with --direct only;
    // OPC UA node identifiers always say something the path does not.
    const bool withAddress = o.direct || loader.OpcUa() != nullptr;
    std::vector<NodeFacts> rows;
    rows.reserve(nodes.size());
    for (CTagNode* node : nodes) {
        // With depth 2, nodes whose level is 2 or more are skipped; depth 0 keeps every level.
        if (!node || (o.depth > 0 && CTagHandle::GetLevel(node) >= o.depth)) continue;
        rows.push_back(NodeFacts::Of(handle, node, o.json, withAddress));
    }

    if (o.json) {
        JsonWriter json;
        json.BeginObject();
        loader.WriteSourceJson(json, o);
        json.Key("direct").Bool(o.direct);
        if (o.hasFilter) json.Key("filter").String(o.filter);
        if (o.kind >= 0) json.Key("kind").Number(o.kind);
        WriteJsonNodes(json, rows, o.direct);
        json.EndObject();
        out << json.Text();
        return TagTool::Ok;
    }

    WriteTable(rows, out);
    return TagTool::Ok;
}

void TreeCommand::WriteJsonNodes(JsonWriter& json, const std::vector<NodeFacts>& rows,
                                 bool direct) {
    json.Key("count").Number(static_cast<long long>(rows.size()));
    json.Key("nodes").BeginArray();
    for (const NodeFacts& f : rows) {
        json.BeginObject();
        f.WriteJson(json, direct);
        json.EndObject();
    }
    json.EndArray();
}

void TreeCommand::WriteTable(const std::vector<NodeFacts>& rows, std::ostream& out) {
    // Column widths from the rows shown, capped so one long name does not push every
    // other column off the screen.
    int nameWidth = 4, typeWidth = 4;
    bool anyAddress = false;
    for (const NodeFacts& f : rows) {
        // Name width counts two blanks of indent per level, is at least 4 for the header and at
        // most kMaxNameColumn; for example, level 3 with a 10-column name needs 16.
        nameWidth =
            std::max(nameWidth, std::min(kMaxNameColumn, 2 * f.level + Utf8Text::Width(f.name)));
        typeWidth = std::max(typeWidth, std::min(kMaxTypeColumn, Utf8Text::Width(f.typeText)));
        anyAddress = anyAddress || f.hasAddress;
    }
    std::string header = "NAME";
    Pad(header, 4, nameWidth);
    header += "TYPE";
    Pad(header, 4, typeWidth);
    int addrWidth = 7;
    // Addresses are made one-line once here, so the width measured is that of the text printed;
    // this column has no cap.
    std::vector<std::string> addresses(rows.size());
    if (anyAddress) {
        for (size_t i = 0; i < rows.size(); ++i) {
            addresses[i] = Utf8Text::OneLine(rows[i].AddressWithOffsets().c_str());
            addrWidth = std::max(addrWidth, Utf8Text::Width(addresses[i]));
        }
        header += "ADDRESS";
        Pad(header, 7, addrWidth);
    }
    header += "COMMENT";
    out << header << '\n';

    std::string line;
    for (size_t i = 0; i < rows.size(); ++i) {
        const NodeFacts& f = rows[i];
        line.assign(static_cast<size_t>(2 * f.level), ' ');
        const std::string name = Utf8Text::OneLine(f.name.c_str());
        line += name;
        Pad(line, 2 * f.level + Utf8Text::Width(name), nameWidth);
        const std::string type = Utf8Text::OneLine(f.typeText.c_str());
        line += type;
        Pad(line, Utf8Text::Width(type), typeWidth);
        if (anyAddress) {
            line += addresses[i];
            Pad(line, Utf8Text::Width(addresses[i]), addrWidth);
        }
        if (f.hasComment) line += Utf8Text::OneLine(f.comment.c_str());
        // Trailing padding is cut, so rows without a comment (or address) end at their last text.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << '\n';
    }
}
