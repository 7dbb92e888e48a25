/*
 * Builds the whole generated text in memory according to the format option. Without -o the text
 * goes to out. With -o it is written through TagTool::WriteFile, and with --json a summary of the
 * file, format, variable count and byte size follows on out.
 */
#include "GenerateCommand.h"

#include "CsvGenerator.h"
#include "JsonWriter.h"
#include "NodeSetGenerator.h"
#include "SymbolFileGenerator.h"
#include "TagTool.h"
#include "ToolOptions.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace {

// The file of the options' format: a symbol configuration with N variables in P
// programs, a NodeSet with P objects of N/P variables, or a CSV tag list of N rows.
std::string GenerateText(const ToolOptions& o) {
    // A program count of zero or less becomes 1, which also keeps the division below from dividing
    // by zero.
    const int programs = o.programs > 0 ? o.programs : 1;
    if (o.format == "nodeset") {
        NodeSetShape shape;
        shape.objects = programs;
        // Integer division: 1000 variables in 3 objects gives 333 each, 999 in all.
        shape.variables = static_cast<int>(o.count / programs);
        return GenerateNodeSet(shape);
    }
    // "csv" sets tagTable and "csv-list" does not; both use the separator option.
    if (o.format == "csv" || o.format == "csv-list") {
        CsvListShape shape;
        shape.rows = static_cast<int>(o.count);
        shape.tagTable = o.format == "csv";
        shape.separator = o.separator;
        return GenerateCsvList(shape);
    }
    // Any other format, including an unknown one, gives a symbol configuration.
    SymbolFileShape shape;
    shape.variables = static_cast<int>(o.count);
    shape.programs = programs;
    return GenerateSymbolFile(shape);
}

} // namespace

int GenerateCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    const std::string xml = GenerateText(o);
    if (o.outFile.empty()) {
        out << xml;
        return TagTool::Ok;
    }
    const int written = TagTool::WriteFile(
        o.outFile, err, [&xml](std::FILE* file) { std::fwrite(xml.data(), 1, xml.size(), file); });
    if (written != TagTool::Ok) return written;
    // The summary is written only after a successful file write; printed output gets none.
    if (o.json) {
        JsonWriter json;
        json.BeginObject();
        json.Key("file").String(o.outFile);
        json.Key("format").String(o.format);
        json.Key("variables").Number(o.count);
        json.Key("bytes").Number(static_cast<long long>(xml.size()));
        json.EndObject();
        out << json.Text();
    }
    return TagTool::Ok;
}
