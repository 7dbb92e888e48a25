/*
 * Loads one document through a DocumentSession, writes it behind the given prefix into the output
 * file, and reports the file and output names, the prefix, the size and the document's CRC-32,
 * either as JSON or as one line of text. The session must be Ready before Load, and nothing is
 * reported unless WriteFile returns Ok.
 */
#include "SaveCommand.h"

#include "CodesysDocument.h"
#include "DocumentSession.h"
#include "JsonWriter.h"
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

    // Save takes a C string, so the prefix is copied into a char buffer and given a terminating
    // NUL.
    std::vector<char> prefix(o.prefix.begin(), o.prefix.end());
    prefix.push_back('\0');
    long size = 0;
    const int written = TagTool::WriteFile(o.outFile, err, [&](std::FILE* file) {
        doc.Save(file, prefix.data());
        // size is the file position right after Save returns; it stays 0 if WriteFile never calls
        // this callback.
        size = std::ftell(file);
    });
    if (written != TagTool::Ok) return written;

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
        // %08X pads the CRC to eight uppercase hex digits, e.g. 0x1A2B prints as 00001A2B.
        std::snprintf(crc, sizeof crc, "%08X", doc.m_FileCrc);
        out << "saved " << o.file << " into " << o.outFile << " (" << size << " bytes, CRC-32 "
            << crc << ")\n";
    }
    return TagTool::Ok;
}
