#include "CheckCommand.h"

#include "CTagHandle.h"
#include "JsonWriter.h"
#include "NodeFacts.h"
#include "SourceDiff.h"
#include "SymbolLoader.h"
#include "TagCheck.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <iostream>
#include <sstream>

namespace {

bool ReadRefs(const ToolOptions& o, std::vector<CheckCommand::Ref>& refs, std::ostream& err) {
    if (o.refsFile.empty()) {
        for (const std::string& text : o.refs)
            refs.push_back({text, 0});
        return true;
    }
    std::string text, error;
    if (o.refsFile == "-") {
        std::ostringstream in;
        in << std::cin.rdbuf();
        text = in.str();
    } else if (!SymbolLoader::ReadFile(o.refsFile, text, error) && error != "empty file") {
        TagTool::Fail(err, o.refsFile, error, TagTool::BadInput);
        return false;
    }
    refs = CheckCommand::ReadList(text);
    return true;
}

// The type and address columns of a resolved reference, as lookup shows them.
std::string Described(const NodeFacts& f, int bit) {
    std::string text = f.hasRecord ? Utf8Text::OneLine(f.typeText.c_str()) : "-";
    if (bit >= 0) text += " bit " + std::to_string(bit);
    return text + "  " + (f.hasAddress ? Utf8Text::OneLine(f.address.c_str()) : "-");
}

} // namespace

std::vector<CheckCommand::Ref> CheckCommand::ReadList(const std::string& text) {
    std::vector<Ref> refs;
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (int line = 1; at <= text.size(); ++line) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t a = at, b = end;
        while (a < b && (text[a] == ' ' || text[a] == '\t'))
            ++a;
        while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r'))
            --b;
        if (a < b && text[a] != '#') refs.push_back({text.substr(a, b - a), line});
        at = end + 1;
    }
    return refs;
}

int CheckCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<Ref> refs;
    if (!ReadRefs(o, refs, err)) return TagTool::BadInput;
    SymbolLoader loader;
    if (!loader.Load(o, err)) return TagTool::BadInput;
    TagCheck check(*loader.Handle());
    if (!o.was.empty()) {
        // The renames diff finds between the earlier source and this one.
        SourceDiff diff;
        if (!diff.Run(o, o.was, o.file, err)) return TagTool::BadInput;
        std::vector<std::pair<std::string, std::string>> renames;
        for (const TagDiff::Difference& d : diff.Diff().Differences())
            if (d.change == TagDiff::Change::Renamed)
                renames.emplace_back(std::string(diff.Older().Reference(d.oldRow)),
                                     std::string(diff.Newer().Reference(d.newRow)));
        check.SetRenames(renames);
    }

    CTagHandle& handle = *loader.Handle();
    JsonWriter json;
    json.BeginObject();
    loader.WriteSourceJson(json, o);
    if (!o.was.empty()) json.Key("was").String(o.was);
    json.Key("results").BeginArray();
    std::string text;
    size_t missing = 0;
    for (const Ref& ref : refs) {
        const TagCheck::Answer answer = check.Check(ref.text, o.suggest);
        if (answer.node) {
            const NodeFacts f = NodeFacts::Of(handle, answer.node, true, true);
            if (o.json) {
                json.BeginObject();
                json.Key("ref").String(ref.text).Key("found").Bool(true);
                if (ref.line > 0) json.Key("line").Number(ref.line);
                json.Key("bit").Number(answer.bit);
                f.WriteJson(json, o.direct);
                json.EndObject();
            } else {
                text += "ok       " + Utf8Text::OneLine(ref.text.c_str()) + "  " +
                        Described(f, answer.bit) + '\n';
            }
            continue;
        }
        ++missing;
        if (o.json) {
            json.BeginObject();
            json.Key("ref").String(ref.text).Key("found").Bool(false);
            if (ref.line > 0) json.Key("line").Number(ref.line);
            json.Key("suggestions").BeginArray();
            for (const TagCheck::Suggestion& s : answer.suggestions)
                json.BeginObject()
                    .Key("ref")
                    .String(s.ref)
                    .Key("distance")
                    .Number(s.distance)
                    .Key("renamed")
                    .Bool(s.renamed)
                    .EndObject();
            json.EndArray().EndObject();
            continue;
        }
        text += "missing  " + Utf8Text::OneLine(ref.text.c_str());
        if (ref.line > 0) text += "  (line " + std::to_string(ref.line) + ")";
        text += '\n';
        for (const TagCheck::Suggestion& s : answer.suggestions)
            text += std::string(s.renamed ? "         renamed to " : "         did you mean ") +
                    Utf8Text::OneLine(s.ref.c_str()) + '\n';
    }
    json.EndArray();
    json.Key("count").Number(static_cast<long long>(refs.size()));
    json.Key("resolved").Number(static_cast<long long>(refs.size() - missing));
    json.Key("missing").Number(static_cast<long long>(missing));
    json.EndObject();
    if (o.json) {
        out << json.Text();
    } else {
        out << text << refs.size() << " references: " << refs.size() - missing << " resolve, "
            << missing << " do not\n";
    }
    return missing > 0 ? TagTool::NotFound : TagTool::Ok;
}
