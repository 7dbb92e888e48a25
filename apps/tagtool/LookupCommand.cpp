/*
 * Answers lookup. It loads the symbols once through SymbolLoader and resolves each reference in
 * o.refs with LookupTagAddress. For each node it gathers the NodeFacts with path and address.
 * Output is either a labelled text block per reference or one JSON object with a results array. A
 * reference that is not found is reported on err and makes the exit status NotFound, but the later
 * references are still looked up.
 */
#include "LookupCommand.h"

#include "CTagHandle.h"
#include "JsonWriter.h"
#include "NodeFacts.h"
#include "SymbolLoader.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <ostream>
#include <sstream>

namespace {

// Each dimension appears as lower..upper, separated by commas. Two dimensions 0..9 and 1..4 give
// "[0..9, 1..4]". Callers use it only when dimCount is not zero.
std::string Bounds(const NodeFacts& f) {
    std::string text = "[";
    for (int i = 0; i < f.dimCount; ++i) {
        if (i) text += ", ";
        text += std::to_string(f.lower[i]) + ".." + std::to_string(f.upper[i]);
    }
    return text + "]";
}

// The current element's subscripts in the same layout, e.g. "[3, 2]".
std::string Subscripts(const NodeFacts& f) {
    std::string text = "[";
    for (int i = 0; i < f.dimCount; ++i) {
        if (i) text += ", ";
        text += std::to_string(f.index[i]);
    }
    return text + "]";
}

void WriteText(std::ostream& out, const std::string& ref, const NodeFacts& f, int bit, bool direct,
               bool nodeIds) {
    auto row = [&out](const char* label, const std::string& value) {
        // Pads every label to 13 columns so the values line up. Labels must stay shorter than 13;
        // "byte offset" (11) is the longest here.
        out << "  " << label << std::string(13 - std::string(label).size(), ' ') << value << '\n';
    };
    out << Utf8Text::OneLine(ref.c_str()) << '\n';
    row("path", Utf8Text::OneLine(f.path.c_str()));
    row("base type", std::to_string(f.baseType) + " " + NodeFacts::BaseTypeName(f.baseType));
    row("type", f.hasRecord ? Utf8Text::OneLine(f.typeText.c_str()) : "-");
    row("type index", std::to_string(f.typeIndex));
    row("size", std::to_string(f.nodeSize) + " (record " + std::to_string(f.recordSize) + ")");
    row("offset", std::to_string(f.offset));
    row("bit range", std::to_string(f.bitRange));
    // A bit of -1 means the reference named no bit.
    row("bit", bit >= 0 ? std::to_string(bit) : "-");
    row("bounds", f.dimCount ? Bounds(f) : "-");
    row("subscripts", f.dimCount ? Subscripts(f) : "-");
    row("address", f.hasAddress ? Utf8Text::OneLine(f.address.c_str()) : "-");
    // The node id row appears only when the loader has an OpcUa source.
    if (nodeIds)
        row("node id", f.hasSourceAddress ? Utf8Text::OneLine(f.sourceAddress.c_str()) : "-");
    // The direct offsets are shown only in direct mode and only for a node whose address was
    // resolved.
    if (direct && f.hasAddress) {
        row("byte offset", std::to_string(f.byteOffset));
        row("bit offset", std::to_string(f.bitOffset));
    }
    row("comment", f.hasComment ? Utf8Text::OneLine(f.comment.c_str()) : "-");
}

} // namespace

int LookupCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    SymbolLoader loader;
    if (!loader.Load(o, err)) return TagTool::BadInput;
    CTagHandle& handle = *loader.Handle();

    // status keeps the last failure; a later reference that is found does not reset it to Ok.
    int status = TagTool::Ok;
    JsonWriter json;
    // The JSON object is built in text mode too, but it is only printed when o.json is set.
    json.BeginObject();
    loader.WriteSourceJson(json, o);
    json.Key("direct").Bool(o.direct);
    json.Key("results").BeginArray();
    bool first = true;
    for (const std::string& ref : o.refs) {
        int nameLen = 0, bit = -1;
        // setDims 1: the array nodes on the path take the subscripts of the reference, so
        // the subscripts and the direct-address offsets below are those of this element.
        CTagNode* node = handle.LookupTagAddress(1, ref.c_str(), &nameLen, &bit, 1);
        if (!node) {
            status = TagTool::Fail(err, o.file, TagTool::Capped(ref) + ": reference not found",
                                   TagTool::NotFound);
            if (o.json)
                json.BeginObject().Key("ref").String(ref).Key("found").Bool(false).EndObject();
            continue;
        }
        // Path and address are always read, because both output forms show them.
        const NodeFacts f = NodeFacts::Of(handle, node, true, true);
        if (o.json) {
            json.BeginObject();
            json.Key("ref").String(ref).Key("found").Bool(true).Key("bit").Number(bit);
            f.WriteJson(json, o.direct);
            json.EndObject();
        } else {
            // Blank lines go only between blocks, since first is cleared only after a reference
            // was found.
            if (!first) out << '\n';
            WriteText(out, ref, f, bit, o.direct, loader.OpcUa() != nullptr);
        }
        first = false;
    }
    json.EndArray().EndObject();
    if (o.json) out << json.Text();
    return status;
}
