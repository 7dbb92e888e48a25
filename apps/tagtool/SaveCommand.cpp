#include "SaveCommand.h"

#include "CodesysDocument.h"
#include "DocumentSession.h"
#include "JsonWriter.h"
#include "TagTool.h"
#include "ToolOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int SaveCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    DocumentSession session;
    if (!session.Ready(err)) return TagTool::BadInput;
    CodesysDocument doc;
    if (!session.Load(doc, o.file, o.direct, err, o.device)) return TagTool::BadInput;

    // Written beside the target and renamed over it: a failure leaves no half file.
    std::string temp = o.outFile + ".tmpXXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) return TagTool::Fail(err, o.outFile, std::strerror(errno), TagTool::BadInput);
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int e = errno;
        close(fd);
        unlink(temp.c_str());
        return TagTool::Fail(err, o.outFile, std::strerror(e), TagTool::BadInput);
    }
    std::vector<char> prefix(o.prefix.begin(), o.prefix.end());
    prefix.push_back('\0');
    doc.Save(file, prefix.data());
    const long size = std::ftell(file);
    const bool written = !std::ferror(file) && std::fflush(file) == 0;
    int e = errno;
    if (std::fclose(file) != 0 && written) e = errno;
    if (!written || std::rename(temp.c_str(), o.outFile.c_str()) != 0) {
        unlink(temp.c_str());
        return TagTool::Fail(err, o.outFile, std::strerror(e ? e : EIO), TagTool::BadInput);
    }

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
