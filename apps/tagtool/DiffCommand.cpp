/*
 * Renders the difference between two sources as text, CSV or JSON lines. SourceDiff loads both
 * sources as ExportTables and builds the TagDiff. Render picks the format from its name, and Run
 * writes the result to standard output or a file, then the diff's notes to err. The exit status is
 * Differ when there is any difference. Rows are taken from the older table for removed, renamed
 * and changed entries and from the newer table for added and changed values. Column names always
 * come from the older table.
 */
#include "DiffCommand.h"

#include "ExportTable.h"
#include "JsonWriter.h"
#include "SourceDiff.h"
#include "TagExporter.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

using Change = TagDiff::Change;
// Sets the order of the per-kind counts in the summary line; kinds with no entries are left out.
const Change kOrder[] = {Change::Removed, Change::Renamed, Change::Changed, Change::Added};

// An empty value is shown as "(empty)" so a cleared field stays visible in the text.
std::string Shown(const std::string& value) {
    return value.empty() ? "(empty)" : Utf8Text::OneLine(value.c_str());
}

std::string Summary(const TagDiff& diff, const std::string& older, const std::string& newer) {
    std::string line = TagTool::Capped(older) + " -> " + TagTool::Capped(newer) + ": ";
    if (diff.Differences().empty()) return line + "no differences\n";
    const size_t count = diff.Differences().size();
    // For example, two removed and one added give "3 differences:" followed by the removed count
    // and then the added count, separated by a comma.
    line += std::to_string(count) + (count == 1 ? " difference:" : " differences:");
    bool first = true;
    for (const Change change : kOrder) {
        if (diff.Count(change) == 0) continue;
        line += (first ? " " : ", ") + std::to_string(diff.Count(change)) + " " +
                TagDiff::ChangeName(change);
        first = false;
    }
    return line + "\n";
}

std::string Text(const ExportTable& a, const ExportTable& b, const TagDiff& diff,
                 const std::string& older, const std::string& newer) {
    const std::vector<std::string>& columns = a.Columns();
    // Column returns below 0 when the table has no such column; the type column and the base-name
    // suffix are then skipped.
    const int type = a.Column("type");
    const int baseName = a.Column("baseTypeName");
    std::string text = Summary(diff, older, newer);
    Change group = Change::Removed;
    bool open = false;
    for (const TagDiff::Difference& d : diff.Differences()) {
        // A heading with the count for that kind is written whenever the kind differs from the
        // previous difference's.
        if (!open || d.change != group) {
            group = d.change;
            open = true;
            text += std::string("\n") + TagDiff::ChangeName(group) + " (" +
                    std::to_string(diff.Count(group)) + ")\n";
        }
        const bool fromOld = d.change != Change::Added;
        // The first field gives the shown name. It is the old row's, except for added entries,
        // which exist only in the newer table.
        const std::vector<std::string> f = fromOld ? a.Fields(d.oldRow) : b.Fields(d.newRow);
        text += "  " + Utf8Text::OneLine(f[0].c_str());
        if (d.change == Change::Renamed)
            text += " -> " + Utf8Text::OneLine(b.Fields(d.newRow)[0].c_str());
        if ((d.change == Change::Removed || d.change == Change::Added) && type >= 0)
            text += "  " + Shown(f[static_cast<size_t>(type)]);
        text += '\n';
        if (d.columns.empty()) continue;
        const std::vector<std::string> nf = b.Fields(d.newRow);
        size_t width = 0;
        for (const int c : d.columns)
            width = std::max(width, columns[static_cast<size_t>(c)].size());
        for (const int c : d.columns) {
            const size_t at = static_cast<size_t>(c);
            std::string was = Shown(f[at]), is = Shown(nf[at]);
            // A baseType change also shows the baseTypeName field of each side after its number.
            if (columns[at] == "baseType" && baseName >= 0) {
                was += " " + f[static_cast<size_t>(baseName)];
                is += " " + nf[static_cast<size_t>(baseName)];
            }
            text += "    " + columns[at] + std::string(width - columns[at].size() + 2, ' ') + was +
                    " -> " + is + '\n';
        }
    }
    return text;
}

std::string ColumnList(const ExportTable& table, const std::vector<int>& columns) {
    std::string list;
    for (const int c : columns) {
        if (!list.empty()) list += ' ';
        list += table.Columns()[static_cast<size_t>(c)];
    }
    return list;
}

// The header is "change,fields" followed by every older column prefixed "old." and then "new.".
// Each row ends in CRLF. A side that does not exist (old for added, new for removed) is filled
// with n empty cells so every row has the same number of fields.
std::string Csv(const ExportTable& a, const ExportTable& b, const TagDiff& diff) {
    const size_t n = a.Columns().size();
    std::string text = "change,fields";
    for (const char* side : {"old.", "new."})
        for (const std::string& column : a.Columns())
            text += std::string(",") + side + column;
    text += "\r\n";
    for (const TagDiff::Difference& d : diff.Differences()) {
        text += TagDiff::ChangeName(d.change);
        text += ',';
        // The fields cell lists the changed column names separated by spaces, quoted by
        // AppendCsvField as it needs.
        TagExporter::AppendCsvField(text, ColumnList(a, d.columns));
        const std::vector<std::string> none(n);
        const std::vector<std::string> was = d.change == Change::Added ? none : a.Fields(d.oldRow);
        const std::vector<std::string> is = d.change == Change::Removed ? none : b.Fields(d.newRow);
        for (const std::vector<std::string>* side : {&was, &is})
            for (const std::string& value : *side) {
                text += ',';
                TagExporter::AppendCsvField(text, value);
            }
        text += "\r\n";
    }
    return text;
}

// These columns are written as JSON numbers when their text parses.
bool IsNumberColumn(const std::string& column) {
    static const char* const numbers[] = {"baseType",   "size",      "bitRange",
                                          "byteOffset", "bitOffset", "typeIndex"};
    return std::find(std::begin(numbers), std::end(numbers), column) != std::end(numbers);
}

// One side of a difference as an object with the export's columns: numbers as numbers,
// an empty number or address as null.
void JsonRow(JsonWriter& json, const ExportTable& table, size_t row) {
    const std::vector<std::string> f = table.Fields(row);
    json.BeginObject();
    for (size_t i = 0; i < f.size(); ++i) {
        const std::string& column = table.Columns()[i];
        json.Key(column);
        long long n = 0;
        // Only values within plus or minus 2^62 parse as numbers. Non-empty text that does not
        // parse stays a string, and an empty number or address becomes null.
        if (IsNumberColumn(column) && ToolOptions::ParseInt(f[i], -(1LL << 62), 1LL << 62, n))
            json.Number(n);
        else if (f[i].empty() && (IsNumberColumn(column) || column == "address"))
            json.Null();
        else
            json.String(f[i]);
    }
    json.EndObject();
}

// Writes one JSON object per difference, each on its own line. The writer is reset before each
// object so Text holds only that object. "old" is null for added entries and "new" is null for
// removed ones.
std::string JsonLines(const ExportTable& a, const ExportTable& b, const TagDiff& diff) {
    std::string text;
    JsonWriter json(true);
    for (const TagDiff::Difference& d : diff.Differences()) {
        json.Reset();
        json.BeginObject();
        json.Key("change").String(TagDiff::ChangeName(d.change));
        json.Key("fields").BeginArray();
        for (const int c : d.columns)
            json.String(a.Columns()[static_cast<size_t>(c)]);
        json.EndArray();
        json.Key("old");
        if (d.change == Change::Added)
            json.Null();
        else
            JsonRow(json, a, d.oldRow);
        json.Key("new");
        if (d.change == Change::Removed)
            json.Null();
        else
            JsonRow(json, b, d.newRow);
        json.EndObject();
        text += json.Text();
        text += '\n';
    }
    return text;
}

} // namespace

std::string DiffCommand::Render(const ExportTable& older, const ExportTable& newer,
                                const TagDiff& diff, const std::string& format,
                                const std::string& olderName, const std::string& newerName) {
    // Any format other than "csv" or "jsonl", including an empty one, gives the text form.
    if (format == "csv") return Csv(older, newer, diff);
    if (format == "jsonl") return JsonLines(older, newer, diff);
    return Text(older, newer, diff, olderName, newerName);
}

int DiffCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    SourceDiff diff;
    // files[0] is the older source and files[1] the newer one; their names head the text summary.
    if (!diff.Run(o, o.files[0], o.files[1], err)) return TagTool::BadInput;
    const std::string text =
        Render(diff.Older(), diff.Newer(), diff.Diff(), o.format, o.files[0], o.files[1]);
    // The status is decided from the diff before writing; a failed write returns BadInput or
    // WriteFile's status instead.
    const int status = diff.Diff().Differences().empty() ? TagTool::Ok : TagTool::Differ;
    if (o.outFile.empty()) {
        out << text;
        // The flush checks that standard output took the text; a failed write ends with BadInput
        // before the notes.
        if (!out.flush())
            return TagTool::Fail(err, "", "standard output: write failed", TagTool::BadInput);
    } else {
        // WriteFile's status is returned unchanged when it is not Ok, and the notes are then not
        // written.
        const int written = TagTool::WriteFile(o.outFile, err, [&text](std::FILE* file) {
            std::fwrite(text.data(), 1, text.size(), file);
        });
        if (written != TagTool::Ok) return written;
    }
    // The notes go to err only after the output has been written.
    diff.Notes(err);
    return status;
}
