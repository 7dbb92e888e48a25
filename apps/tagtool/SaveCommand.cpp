#include "SaveCommand.h"

#include "CodesysDocument.h"
#include "DocumentSession.h"
#include "JsonWriter.h"
#include "ReplacingFile.h"
#include "TagTool.h"
#include "ToolOptions.h"

#include <cstdio>
#include <ostream>
#include <vector>

int SaveCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    DocumentSession session;
    if (!session.Ready(err)) return TagTool::BadInput;
    CodesysDocument doc;
    if (!session.Load(doc, o.file, o.direct, err, o.device)) return TagTool::BadInput;

    ReplacingFile file; // a failure leaves no half file under the target's name
    std::string error;
    if (!file.Open(o.outFile, error))
        return TagTool::Fail(err, o.outFile, error, TagTool::BadInput);
    std::vector<char> prefix(o.prefix.begin(), o.prefix.end());
    prefix.push_back('\0');
    doc.Save(file.File(), prefix.data());
    const long size = std::ftell(file.File());
    if (!file.Commit(error)) return TagTool::Fail(err, o.outFile, error, TagTool::BadInput);

    if (o.json) {
        JsonWriter json;
        json.BeginObject();
        json.Key("file").String(o.file);
        json.Key("output").String(o.outFile);
        json.Key("prefix").String(o.prefix);
        json.Key("bytes").Number(static_cast<long long>(size));
        json.Key("crc").Number(static_cast<long long>(doc.m_FileCrc));
        json.EndObject();
        out << json.Text();
    } else {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08X", doc.m_FileCrc);
        out << "saved " << o.file << " into " << o.outFile << " (" << size << " bytes, CRC-32 "
            << crc << ")\n";
    }
    return TagTool::Ok;
}
