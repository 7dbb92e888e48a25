#include "GenerateCommand.h"

#include "JsonWriter.h"
#include "TagTool.h"
#include "ToolOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "SymbolFileGenerator.h"

namespace {

std::string GenerateXml(const ToolOptions& o) {
    SymbolFileShape shape;
    shape.variables = static_cast<int>(o.count);
    if (o.programs > 0) shape.programs = o.programs;
    return GenerateSymbolFile(shape);
}

} // namespace

int GenerateCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    const std::string xml = GenerateXml(o);
    if (o.outFile.empty()) {
        out << xml;
        return TagTool::Ok;
    }
    FILE* file = std::fopen(o.outFile.c_str(), "wb");
    if (!file) return TagTool::Fail(err, o.outFile, std::strerror(errno), TagTool::BadInput);
    const bool written = std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
    const int saved = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        return TagTool::Fail(err, o.outFile, std::strerror(written ? errno : saved),
                             TagTool::BadInput);
    if (o.json) {
        JsonWriter json;
        json.BeginObject();
        json.Key("file").String(o.outFile);
        json.Key("variables").Number(o.count);
        json.Key("bytes").Number(static_cast<long long>(xml.size()));
        json.EndObject();
        out << json.Text();
    }
    return TagTool::Ok;
}
