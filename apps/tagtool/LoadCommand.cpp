/*
 * Reads a host project file and splits it into document records by scanning for "size=<bytes>" CR
 * LF headers. Each record's bytes are loaded into a fresh CodesysDocument the way a host would,
 * through a cursor into the file buffer. The nodes TreeCommand picks from each tree become
 * NodeFacts rows, printed as a table or as one JSON object per record. A malformed header, an
 * empty file or a failed load ends the run with BadInput. JSON is only written once every record
 * has loaded.
 */
#include "LoadCommand.h"

#include "CodesysDocument.h"
#include "DocumentSession.h"
#include "JsonWriter.h"
#include "NodeFacts.h"
#include "SymbolLoader.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "TreeCommand.h"
#include "Utf8Text.h"

#include <climits>
#include <ostream>
#include <vector>

bool LoadCommand::FindRecords(const std::string& data, std::vector<Record>& records,
                              std::string& error) {
    // pos marks where the previous record's content ended. Each search starts there, so a "size="
    // inside a record's content is never read as a header.
    size_t pos = 0, at;
    while ((at = data.find("size=", pos)) != std::string::npos) {
        const std::string which = "record " + std::to_string(records.size() + 1);
        size_t lineStart = data.rfind('\n', at);
        // The prefix starts after the last newline before "size=", but never before pos. For a
        // header that follows content on the same line, the prefix begins where that content
        // ended.
        lineStart = lineStart == std::string::npos || lineStart < pos ? pos : lineStart + 1;
        size_t digits = at + 5, end = digits;
        // The loop can take up to 11 digits, and the check below refuses 11. So 12345678901 is
        // rejected and std::stoll never sees an over-long number.
        while (end < data.size() && end - digits <= 10 && data[end] >= '0' && data[end] <= '9')
            ++end;
        // Refuses a header with no digits, more than ten digits, or anything but CR LF right after
        // them. "size=12\n" fails and "size=12\r\n" passes.
        if (end == digits || end - digits > 10 || data.compare(end, 2, "\r\n") != 0) {
            error = which + ": the size line is not \"size=<bytes>\" followed by CR LF";
            return false;
        }
        const long long length = std::stoll(data.substr(digits, end - digits));
        const size_t content = end + 2;
        // The cap at INT_MAX matches the int that LoadFromBuffer takes. Once CR LF has matched,
        // content is at most data.size(), so the subtraction cannot wrap. For example, with a
        // 100-byte file, content at 20 and length 90, the check fails because 90 > 80.
        if (length > INT_MAX || size_t(length) > data.size() - content) {
            error =
                which + ": its " + std::to_string(length) + " bytes run past the end of the file";
            return false;
        }
        records.push_back(Record{data.substr(lineStart, at - lineStart), content, length});
        // The next header is looked for after this record's content.
        pos = content + size_t(length);
    }
    return true;
}

int LoadCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    std::string data, error;
    if (!SymbolLoader::ReadFile(o.file, data, error))
        return TagTool::Fail(err, o.file, error, TagTool::BadInput);
    std::vector<Record> records;
    if (!FindRecords(data, records, error))
        return TagTool::Fail(err, o.file, error, TagTool::BadInput);
    // FindRecords accepts a file with no headers, so that case is refused here.
    if (records.empty())
        return TagTool::Fail(err, o.file, "no document record (no \"size=\" line)",
                             TagTool::BadInput);
    DocumentSession session;
    // Each load below takes session.Folder(), so the session must be ready first.
    if (!session.Ready(err)) return TagTool::BadInput;

    JsonWriter json;
    if (o.json) {
        json.BeginObject();
        json.Key("file").String(o.file);
        json.Key("direct").Bool(o.direct);
        json.Key("records").BeginArray();
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        CodesysDocument doc;
        // The cursor points into data itself. LoadFromBuffer gets the stated length and the end of
        // the whole buffer, and any return but 1 counts as failure.
        char* cursor = &data[r.content];
        if (doc.LoadFromBuffer(&cursor, int(r.length), data.data() + data.size(), session.Folder(),
                               o.direct ? 1 : 0) != 1)
            return TagTool::Fail(err, o.file,
                                 "record " + std::to_string(i + 1) + ": " +
                                     DocumentSession::ReasonOf(doc, " of the record"),
                                 TagTool::BadInput);
        TagTool::NoteLeftOut(o.file, doc.GetLoadReport());
        CTagHandle& handle = *doc.GetTagHandle();
        std::vector<NodeFacts> rows;
        // Null entries from TreeCommand::Nodes are skipped, so the printed node count can be below
        // the list's length.
        for (CTagNode* node : TreeCommand::Nodes(handle, o))
            if (node) rows.push_back(NodeFacts::Of(handle, node, o.json, o.direct));
        const std::string root = Utf8Text::FromWide(doc.m_RootName.c_str());
        if (o.json) {
            json.BeginObject();
            json.Key("prefix").String(r.prefix);
            json.Key("bytes").Number(r.length);
            json.Key("root").String(root);
            TreeCommand::WriteJsonNodes(json, rows, o.direct);
            json.EndObject();
            continue;
        }
        // A blank line separates each record from the one before it.
        out << (i ? "\n" : "") << "record " << i + 1 << ": prefix \""
            << Utf8Text::OneLine(r.prefix.c_str()) << "\", " << r.length << " bytes, root "
            << Utf8Text::OneLine(root.c_str()) << ", " << rows.size() << " nodes\n";
        TreeCommand::WriteTable(rows, out);
    }
    if (o.json) {
        // Closes the records array and then the outer object opened above.
        json.EndArray().EndObject();
        out << json.Text();
    }
    return TagTool::Ok;
}
