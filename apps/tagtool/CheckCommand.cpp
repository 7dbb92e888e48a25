/*
 * Implements the check command: it collects references from the command line, a list file or
 * standard input, loads the source through SymbolLoader and resolves each reference with TagCheck.
 * With --was, SourceDiff compares the earlier source with this one, and its renamed rows become
 * old-to-new pairs that steer the suggestions. Answer writes one text line or one JSON object per
 * reference and counts the misses. Run closes the JSON totals, prints either form and picks the
 * exit status from that count. The JSON document is always built but only printed with --json.
 */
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

// The type and address columns of a resolved reference, as lookup shows them (a direct
// address with its byte and bit offsets).
std::string Described(const NodeFacts& f, int bit, bool direct) {
    // A node with no record shows "-" as its type, and a bit of -1 or less adds nothing. For
    // example, type "INT" with bit 3 and no address gives "INT bit 3  -". With direct, the address
    // carries its byte and bit offsets.
    std::string text = f.hasRecord ? Utf8Text::OneLine(f.typeText.c_str()) : "-";
    if (bit >= 0) text += " bit " + std::to_string(bit);
    const std::string address = direct ? f.AddressWithOffsets() : f.address;
    return text + "  " + (f.hasAddress ? Utf8Text::OneLine(address.c_str()) : "-");
}

} // namespace

std::vector<CheckCommand::Ref> CheckCommand::ReadList(const std::string& text) {
    std::vector<Ref> refs;
    // Skips a leading UTF-8 byte order mark, so the first reference does not start with those
    // three bytes.
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (int line = 1; at <= text.size(); ++line) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t a = at, b = end;
        while (a < b && (text[a] == ' ' || text[a] == '\t'))
            ++a;
        // Trims a trailing '\r' as well, so lists with CRLF line ends give the same references.
        while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r'))
            --b;
        // '#' is tested after the leading blanks are dropped, so indented comment lines are
        // skipped too.
        if (a < b && text[a] != '#') refs.push_back({text.substr(a, b - a), line});
        at = end + 1;
    }
    return refs;
}

// Each resolved reference is written and skipped past with continue, so only misses reach the
// counter and the suggestion output.
size_t CheckCommand::Answer(CTagHandle& handle, TagCheck& check, const std::vector<Ref>& refs,
                            const ToolOptions& o, std::string& text, JsonWriter& json) {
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
                        Described(f, answer.bit, o.direct) + '\n';
            }
            continue;
        }
        ++missing;
        if (o.json) {
            json.BeginObject();
            json.Key("ref").String(ref.text).Key("found").Bool(false);
            if (ref.line > 0) json.Key("line").Number(ref.line);
            json.Key("reason").String(answer.reason);
            json.Key("suggestions").BeginArray();
            // Each suggestion keeps its distance and a renamed flag. The renamed flag is set for
            // suggestions that come from the --was rename pairs.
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
        // A miss reads "missing  REF  (line N): reason", followed by one indented line per
        // suggestion worded by its renamed flag.
        text += "missing  " + Utf8Text::OneLine(ref.text.c_str());
        if (ref.line > 0) text += "  (line " + std::to_string(ref.line) + ")";
        text += ": " + Utf8Text::OneLine(answer.reason.c_str()) + '\n';
        for (const TagCheck::Suggestion& s : answer.suggestions)
            text += std::string(s.renamed ? "         renamed to " : "         did you mean ") +
                    Utf8Text::OneLine(s.ref.c_str()) + '\n';
    }
    return missing;
}

int CheckCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<Ref> refs;
    // The reference list is read before the source is loaded, so an unreadable list fails without
    // loading anything.
    if (!ReadRefs(o, refs, err)) return TagTool::BadInput;
    SymbolLoader loader;
    if (!loader.Load(o, err)) return TagTool::BadInput;
    TagCheck check(*loader.Handle());
    if (!o.was.empty()) {
        // The renames diff finds between the earlier source and this one.
        SourceDiff diff;
        // Compares o.was as the older source with o.file as the newer one; a failed comparison
        // ends the command with BadInput.
        if (!diff.Run(o, o.was, o.file, err)) return TagTool::BadInput;
        std::vector<std::pair<std::string, std::string>> renames;
        for (const TagDiff::Difference& d : diff.Diff().Differences())
            if (d.change == TagDiff::Change::Renamed)
                renames.emplace_back(std::string(diff.Older().Reference(d.oldRow)),
                                     std::string(diff.Newer().Reference(d.newRow)));
        check.SetRenames(renames);
    }

    JsonWriter json;
    json.BeginObject();
    loader.WriteSourceJson(json, o);
    if (!o.was.empty()) json.Key("was").String(o.was);
    json.Key("results").BeginArray();
    std::string text;
    const size_t missing = Answer(*loader.Handle(), check, refs, o, text, json);
    json.EndArray();
    // The totals follow the results array: count, then resolved as count minus missing, then
    // missing.
    json.Key("count").Number(static_cast<long long>(refs.size()));
    json.Key("resolved").Number(static_cast<long long>(refs.size() - missing));
    json.Key("missing").Number(static_cast<long long>(missing));
    json.EndObject();
    if (o.json) {
        out << json.Text();
    } else {
        const size_t resolved = refs.size() - missing;
        // Singular and plural follow the numbers: one reference that resolves prints "1 reference:
        // 1 resolves, 0 do not".
        out << text << refs.size() << (refs.size() == 1 ? " reference: " : " references: ")
            << resolved << (resolved == 1 ? " resolves, " : " resolve, ") << missing
            << (missing == 1 ? " does not\n" : " do not\n");
    }
    // An empty reference list has no misses and returns Ok.
    return missing > 0 ? TagTool::NotFound : TagTool::Ok;
}
