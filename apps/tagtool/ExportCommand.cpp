#include "ExportCommand.h"

#include "CTagHandle.h"
#include "SymbolLoader.h"
#include "TagExporter.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "TreeCommand.h"
#include "Utf8Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class StreamSink : public TagExporter::Sink {
public:
    explicit StreamSink(std::ostream& out) : m_Out(out) {}
    bool Write(const char* data, size_t size) override {
        m_Out.write(data, static_cast<std::streamsize>(size));
        return static_cast<bool>(m_Out);
    }

private:
    std::ostream& m_Out;
};

// A temporary file beside the target, renamed over it once everything is written, so
// that a failure never leaves a half-written list under the target's name.
class FileSink : public TagExporter::Sink {
public:
    ~FileSink() override { Abandon(); }

    bool Open(const std::string& target, std::string& error) {
        m_Target = target;
        m_Temp = target + ".tmpXXXXXX";
        m_Fd = mkstemp(&m_Temp[0]);
        if (m_Fd < 0) {
            error = std::strerror(errno);
            m_Temp.clear();
            return false;
        }
        // mkstemp makes the file private; a list gets the mode any new file gets.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(m_Fd, 0666 & ~mask);
        return true;
    }
    bool Write(const char* data, size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(m_Fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_Errno = n < 0 ? errno : EIO;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    // Closes and renames; false with the reason otherwise (the temporary file is gone).
    bool Commit(std::string& error) {
        const int fd = m_Fd;
        m_Fd = -1;
        if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) m_Errno = errno;
        if (close(fd) != 0 && m_Errno == 0) m_Errno = errno;
        if (m_Errno == 0 && std::rename(m_Temp.c_str(), m_Target.c_str()) != 0) m_Errno = errno;
        if (m_Errno != 0) {
            error = std::strerror(m_Errno);
            Abandon();
            return false;
        }
        m_Temp.clear();
        return true;
    }
    std::string Reason() const { return std::strerror(m_Errno ? m_Errno : EIO); }

private:
    void Abandon() {
        if (m_Fd >= 0) close(m_Fd);
        m_Fd = -1;
        if (!m_Temp.empty()) unlink(m_Temp.c_str());
        m_Temp.clear();
    }

    std::string m_Target;
    std::string m_Temp;
    int m_Fd = -1;
    int m_Errno = 0;
};

// Says on one line how many tags had no reference that looks up again; still a success.
int LeftOut(const TagExporter& exporter, const ToolOptions& o, std::ostream& err) {
    if (exporter.RowsLeftOut() > 0)
        err << "tagtool: " << TagTool::Capped(o.file) << ": " << exporter.RowsLeftOut()
            << " rows left out: their names cannot be written as references\n";
    return TagTool::Ok;
}

} // namespace

int ExportCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    SymbolLoader loader;
    if (!loader.Load(o, err)) return TagTool::BadInput;
    CTagHandle& handle = *loader.Handle();
    if (o.kind >= 0) handle.SetMemSize(static_cast<unsigned char>(o.kind));
    const std::vector<CTagNode*> nodes = TreeCommand::Nodes(handle, o);

    TagExporter::Settings settings;
    settings.format =
        o.format == "jsonl" ? TagExporter::Format::JsonLines : TagExporter::Format::Csv;
    settings.direct = o.direct;
    settings.elements = o.elements;
    TagExporter exporter(handle, settings);
    if (o.elements) {
        const unsigned long long limit = static_cast<unsigned long long>(o.maxElements);
        if (exporter.CountRows(nodes, limit) > limit)
            return TagTool::Fail(err, o.file,
                                 "more than " + std::to_string(limit) +
                                     " element rows (raise --max-elements or use --arrays "
                                     "whole); nothing written",
                                 TagTool::BadInput);
    }

    static const char kBom[] = "\xEF\xBB\xBF";
    if (o.outFile.empty()) {
        StreamSink sink(out);
        if (o.bom) sink.Write(kBom, 3);
        if (!exporter.Write(nodes, sink))
            return TagTool::Fail(err, "", "standard output: write failed", TagTool::BadInput);
        return LeftOut(exporter, o, err);
    }
    FileSink sink;
    std::string error;
    if (!sink.Open(o.outFile, error))
        return TagTool::Fail(err, o.outFile, error, TagTool::BadInput);
    if ((o.bom && !sink.Write(kBom, 3)) || !exporter.Write(nodes, sink))
        return TagTool::Fail(err, o.outFile, sink.Reason(), TagTool::BadInput);
    if (!sink.Commit(error)) return TagTool::Fail(err, o.outFile, error, TagTool::BadInput);
    return LeftOut(exporter, o, err);
}
