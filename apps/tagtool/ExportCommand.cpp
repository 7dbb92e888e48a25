/*
 * Loads the sources, picks the nodes the options select, and configures a TagExporter for CSV or
 * JSON Lines. With element rows on, the rows are counted against --max-elements before anything is
 * written, so a refusal leaves no output at all. Rows then stream either to standard output
 * through StreamSink or into a FileSink. FileSink writes into a ReplacingFile that replaces the
 * target only when Commit succeeds after every write. Rows the exporter left out are reported on
 * err, but the exit status stays Ok.
 */
#include "ExportCommand.h"

#include "CTagHandle.h"
#include "ReplacingFile.h"
#include "SymbolLoader.h"
#include "TagExporter.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "TreeCommand.h"
#include "Utf8Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

class StreamSink : public TagExporter::Sink {
public:
    explicit StreamSink(std::ostream& out) : m_Out(out) {}
    bool Write(const char* data, size_t size) override {
        m_Out.write(data, static_cast<std::streamsize>(size));
        // The stream's state after the write is returned, so a failed stream makes the exporter's
        // Write return false.
        return static_cast<bool>(m_Out);
    }

private:
    std::ostream& m_Out;
};

// Writes into a file that replaces the target only once everything is written.
class FileSink : public TagExporter::Sink {
public:
    bool Open(const std::string& target, std::string& error) { return m_File.Open(target, error); }
    bool Write(const char* data, size_t size) override {
        if (std::fwrite(data, 1, size, m_File.File()) == size) return true;
        // fwrite need not set errno on a short write; falling back to EIO keeps Reason from
        // printing a "success" message.
        m_Errno = errno ? errno : EIO;
        return false;
    }
    // Closes and renames; false with the reason otherwise (the temporary file is gone).
    bool Commit(std::string& error) { return m_File.Commit(error); }
    // Meant for use after a failed Write; with no recorded errno it gives the EIO text.
    std::string Reason() const { return std::strerror(m_Errno ? m_Errno : EIO); }

private:
    ReplacingFile m_File;
    int m_Errno = 0;
};

// Says on one line how many tags had no reference that looks up again; still a success.
int LeftOut(const TagExporter& exporter, const ToolOptions& o, std::ostream& err) {
    // The message is printed only when some rows were left out; either way the result is Ok.
    if (exporter.RowsLeftOut() > 0)
        err << "tagtool: " << TagTool::Capped(o.file) << ": " << exporter.RowsLeftOut()
            << " rows left out: their references would not find their own node (a name "
               "that cannot be written in a reference, or one an earlier node of the same "
               "scope has too)\n";
    return TagTool::Ok;
}

} // namespace

int ExportCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    SymbolLoader loader;
    if (!loader.Load(o, err)) return TagTool::BadInput;
    CTagHandle& handle = *loader.Handle();
    // Only a non-negative kind is passed to the handle, narrowed to unsigned char.
    if (o.kind >= 0) handle.SetMemSize(static_cast<unsigned char>(o.kind));
    const std::vector<CTagNode*> nodes = TreeCommand::Nodes(handle, o);

    TagExporter::Settings settings;
    // Any format other than "jsonl" produces CSV.
    settings.format =
        o.format == "jsonl" ? TagExporter::Format::JsonLines : TagExporter::Format::Csv;
    settings.direct = o.direct;
    settings.elements = o.elements;
    TagExporter exporter(handle, settings);
    if (o.elements) {
        // For example, with a limit of 1000 a count of 1001 refuses the export before any byte is
        // written.
        const unsigned long long limit = static_cast<unsigned long long>(o.maxElements);
        if (exporter.CountRows(nodes, limit) > limit)
            return TagTool::Fail(err, o.file,
                                 "more than " + std::to_string(limit) +
                                     " element rows (raise --max-elements or use --arrays "
                                     "whole); nothing written",
                                 TagTool::BadInput);
    }

    // The three UTF-8 byte-order-mark bytes; only 3 are written, never the terminating NUL.
    static const char kBom[] = "\xEF\xBB\xBF";
    if (o.outFile.empty()) {
        StreamSink sink(out);
        // The mark goes out before the first row.
        if (o.bom) sink.Write(kBom, 3);
        if (!exporter.Write(nodes, sink))
            return TagTool::Fail(err, "", "standard output: write failed", TagTool::BadInput);
        return LeftOut(exporter, o, err);
    }
    FileSink sink;
    std::string error;
    if (!sink.Open(o.outFile, error))
        return TagTool::Fail(err, o.outFile, error, TagTool::BadInput);
    // Short-circuit order: a failed mark write skips the export. Both failures are reported with
    // the errno that FileSink recorded.
    if ((o.bom && !sink.Write(kBom, 3)) || !exporter.Write(nodes, sink))
        return TagTool::Fail(err, o.outFile, sink.Reason(), TagTool::BadInput);
    // Commit runs only after every write has succeeded; it closes the file and renames it over the
    // target.
    if (!sink.Commit(error)) return TagTool::Fail(err, o.outFile, error, TagTool::BadInput);
    return LeftOut(exporter, o, err);
}
