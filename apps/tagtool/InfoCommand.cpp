#include "InfoCommand.h"

#include "CTagHandleCodesys.h"
#include "JsonWriter.h"
#include "SymbolLoader.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <cstdio>
#include <ostream>
#include <vector>

int InfoCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    CTagHandleCodesys handle;
    SymbolLoader loader;
    if (!loader.Load(o, handle, err)) return TagTool::BadInput;

    // Walk masks are 0 after loading, so every node is listed.
    std::vector<CTagNode*> nodes;
    handle.GetAllNodes(&nodes);
    long long tags = 0;
    for (CTagNode* node : nodes)
        if (CTagHandle::GetTagInfo(node)) ++tags;
    const long long nodeCount = static_cast<long long>(nodes.size());
    const long long types = handle.GetTypeCount();

    const char* texts[4] = {handle.GetProjName(), handle.GetAppName(), handle.GetDevName(),
                            handle.GetDevType()};
    static const char* const keys[4] = {"project", "application", "device", "deviceType"};
    static const char* const labels[4] = {"project", "application", "device", "device type"};

    if (o.json) {
        JsonWriter json;
        json.BeginObject();
        json.Key("file").String(o.file);
        for (int i = 0; i < 4; ++i)
            json.Key(keys[i]).String(texts[i]);
        json.Key("direct").Bool(o.direct);
        json.Key("types").Number(types);
        json.Key("nodes").Number(nodeCount);
        json.Key("tags").Number(tags);
        json.Key("loadMs").Number(loader.LoadMilliseconds(), 3);
        json.EndObject();
        out << json.Text();
        return TagTool::Ok;
    }
    auto row = [&out](const char* label, const std::string& value) {
        out << label << std::string(14 - std::string(label).size(), ' ') << value << '\n';
    };
    row("file", Utf8Text::OneLine(o.file.c_str()));
    for (int i = 0; i < 4; ++i)
        row(labels[i], texts[i] ? Utf8Text::OneLine(texts[i]) : "-");
    row("addresses", o.direct ? "direct" : "symbolic");
    row("types", std::to_string(types));
    row("nodes", std::to_string(nodeCount));
    row("tags", std::to_string(tags));
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f ms", loader.LoadMilliseconds());
    row("load time", ms);
    return TagTool::Ok;
}
