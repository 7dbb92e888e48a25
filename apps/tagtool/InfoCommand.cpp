/*
 * Loads the sources through SymbolLoader and walks every node, counting as tags those that have
 * tag info. It takes the counts of types, objects and variables from the CODESYS handle or from
 * the OPC UA handle. It then writes either one JSON object or aligned text rows, ending in the
 * load's left-out report.
 */
#include "InfoCommand.h"

#include "CTagHandleCodesys.h"
#include "CTagHandleOpcUa.h"
#include "JsonWriter.h"
#include "LeftOutReport.h"
#include "SymbolLoader.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <cstdio>
#include <ostream>
#include <vector>

int InfoCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    SymbolLoader loader;
    if (!loader.Load(o, err)) return TagTool::BadInput;
    CTagHandle& handle = *loader.Handle();
    const CTagHandleCodesys* codesys = loader.Codesys();
    const CTagHandleOpcUa* opcUa = loader.OpcUa();

    // Walk masks are 0 after loading, so every node is listed.
    std::vector<CTagNode*> nodes;
    handle.GetAllNodes(&nodes);
    long long tags = 0;
    for (CTagNode* node : nodes)
        if (CTagHandle::GetTagInfo(node)) ++tags;
    const long long nodeCount = static_cast<long long>(nodes.size());
    // CODESYS: the types the file declares; OPC UA: the data-type records (derived data
    // types and aliases) of all files.
    const long long types = codesys ? static_cast<long long>(codesys->GetTypeCount())
                                    : static_cast<long long>(opcUa->GetAliasCount());
    // CODESYS has no objects: every tag is a variable or a member of one.
    const long long objects = opcUa ? static_cast<long long>(opcUa->GetObjectCount()) : 0;
    // For CODESYS the variable count is the tag count.
    const long long variables = opcUa ? static_cast<long long>(opcUa->GetVariableCount()) : tags;

    // The texts stay null for OPC UA: JSON writes them as null and the text output skips them.
    const char* texts[4] = {nullptr, nullptr, nullptr, nullptr};
    if (codesys) {
        texts[0] = codesys->GetProjName();
        texts[1] = codesys->GetAppName();
        texts[2] = codesys->GetDevName();
        texts[3] = codesys->GetDevType();
    }
    static const char* const keys[4] = {"project", "application", "device", "deviceType"};
    static const char* const labels[4] = {"project", "application", "device", "device type"};

    if (o.json) {
        JsonWriter json;
        json.BeginObject();
        loader.WriteSourceJson(json, o);
        json.Key("kinds").BeginArray();
        for (SymbolLoader::Kind kind : loader.Kinds())
            json.String(SymbolLoader::KindKey(kind));
        json.EndArray();
        // keys, labels and texts are parallel arrays over the same four indexes.
        for (int i = 0; i < 4; ++i)
            json.Key(keys[i]).String(texts[i]);
        json.Key("direct").Bool(o.direct);
        json.Key("types").Number(types);
        json.Key("objects").Number(objects);
        json.Key("variables").Number(variables);
        json.Key("nodes").Number(nodeCount);
        json.Key("tags").Number(tags);
        // Written with 3 decimals, as in the text output.
        json.Key("loadMs").Number(loader.LoadMilliseconds(), 3);
        LeftOutReport::WriteJson(loader.Report(), json);
        json.EndObject();
        out << json.Text();
        return TagTool::Ok;
    }
    auto row = [&out](const char* label, const std::string& value) {
        // Each label is padded to 14 columns; "tags" gets 10 blanks. The longest label used here
        // has 11 characters, so the padding is never negative.
        out << label << std::string(14 - std::string(label).size(), ' ') << value << '\n';
    };
    // Each file and its source kind are paired by index.
    for (size_t i = 0; i < o.files.size(); ++i) {
        row("file", Utf8Text::OneLine(o.files[i].c_str()));
        row("source", SymbolLoader::KindName(loader.Kinds()[i]));
    }
    if (codesys) {
        for (int i = 0; i < 4; ++i)
            row(labels[i], texts[i] ? Utf8Text::OneLine(texts[i]) : "-");
        row("addresses", o.direct ? "direct" : "symbolic");
        row("types", std::to_string(types));
    } else {
        row("addresses", "node identifiers");
        row("data types", std::to_string(types));
        row("objects", std::to_string(objects));
        row("variables", std::to_string(variables));
    }
    row("nodes", std::to_string(nodeCount));
    row("tags", std::to_string(tags));
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f ms", loader.LoadMilliseconds());
    row("load time", ms);
    LeftOutReport::WriteText(loader.Report(), out);
    return TagTool::Ok;
}
