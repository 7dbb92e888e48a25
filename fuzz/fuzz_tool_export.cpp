// The tool's export over whatever a source file loads into: the root-element sniffing that
// picks the reader, then whole and element exports in both formats. Every CSV text must be
// strict RFC 4180 with one record per row and the header's columns, every JSON line one
// object, the rows written and left out must add up to the rows counted beforehand, and
// every row's reference must look up again to a node with the row's address.
#include "CTagHandleCodesys.h"
#include "CTagHandleOpcUa.h"
#include "ExportTable.h"
#include "JsonWriter.h"
#include "LoadLimits.h"
#include "TagExporter.h"
#include "Utf8Text.h"
#include "XmlRoot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Aborts naming the line of the check that failed.
void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_tool_export.cpp:%d: check failed\n", line);
    std::abort();
}

class TextSink : public TagExporter::Sink {
public:
    bool Write(const char* data, size_t size) override {
        text.append(data, size);
        return true;
    }
    std::string text;
};

// Strict RFC 4180 records (the reader diff uses); false for anything else.
bool ParseCsv(const std::string& text, std::vector<std::vector<std::string>>& rows) {
    for (size_t at = 0; at < text.size();) {
        rows.emplace_back();
        if (!ExportTable::ReadRecord(text, at, &rows.back())) return false;
    }
    return true;
}

const unsigned long long kRowLimit = 2000;

void ExportAll(CTagHandle& handle, bool direct) {
    std::vector<CTagNode*> nodes;
    handle.GetAllNodes(&nodes);
    for (int elements = 0; elements < 2; ++elements) {
        for (int jsonl = 0; jsonl < 2; ++jsonl) {
            TagExporter::Settings settings;
            settings.elements = elements != 0;
            settings.direct = direct;
            settings.format = jsonl ? TagExporter::Format::JsonLines : TagExporter::Format::Csv;
            TagExporter exporter(handle, settings);
            const unsigned long long counted = exporter.CountRows(nodes, kRowLimit);
            if (counted > kRowLimit) continue;
            TextSink sink;
            Check(exporter.Write(nodes, sink));
            Check(exporter.RowsWritten() + exporter.RowsLeftOut() == counted);
            if (jsonl) {
                size_t lines = 0;
                for (size_t at = 0; at < sink.text.size(); ++lines) {
                    const size_t end = sink.text.find('\n', at);
                    Check(end != std::string::npos && end > at);
                    Check(sink.text[at] == '{' && sink.text[end - 1] == '}');
                    at = end + 1;
                }
                Check(lines == exporter.RowsWritten());
                continue;
            }
            std::vector<std::vector<std::string>> rows;
            Check(ParseCsv(sink.text, rows));
            Check(rows.size() == exporter.RowsWritten() + 1);
            for (const std::vector<std::string>& row : rows) {
                Check(row.size() == rows[0].size());
                if (&row == &rows[0]) continue;
                // The reference finds a node, and with its subscripts set the handle gives
                // that node the row's address.
                int nameLen = 0, bit = -1;
                CTagNode* node = handle.LookupTagAddress(1, row[0].c_str(), &nameLen, &bit, 1);
                Check(node != nullptr);
                char buf[1025];
                int len = 0;
                CTagDefinition::OffsetInfo info = {0, 0};
                const char* address = handle.ResolveAddress(node, buf, 1024, &len, &info);
                Check(row[8] == (address ? Utf8Text::FromCodePage(address, handle.m_CodePage)
                                         : std::string()));
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LimitLoadNodes();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string root = XmlRoot::Name(text);
    Check(root.empty() || text.find(root) != std::string::npos);
    const size_t colon = root.find(':');
    if (colon != std::string::npos) root.erase(0, colon + 1);

    if (root == "UANodeSet") {
        CTagHandleOpcUa handle;
        if (handle.LoadBuffer(long(text.size()), &text[0]) == 1) ExportAll(handle, false);
    } else {
        CTagHandleCodesys handle;
        const bool direct = size % 2 == 1;
        if (handle.LoadBuffer(long(text.size()), &text[0], direct ? 1 : 0) == 1)
            ExportAll(handle, direct);
    }
    return 0;
}
