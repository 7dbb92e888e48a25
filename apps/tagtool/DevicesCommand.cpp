/*
 * Implements the devices command. It accepts only a .project file, opens its archive and lists
 * each controller with its application and symbol file. A version warning from the archive is
 * printed to err but leaves the exit status at Ok. In JSON it shows as versionOk false. Output is
 * either one JSON object with a devices array and the left-out report, or an aligned three-column
 * table followed by that report when it is not empty.
 */
#include "DevicesCommand.h"

#include "JsonWriter.h"
#include "LeftOutReport.h"
#include "ProjectArchive.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "Utf8Text.h"

#include <ostream>
#include <vector>

namespace {

// Converts the archive's wide strings to UTF-8 for output.
std::string Text(const std::wstring& text) {
    return Utf8Text::FromWide(text.c_str());
}

} // namespace

int DevicesCommand::Run(const ToolOptions& o, std::ostream& out, std::ostream& err) {
    if (!ProjectArchive::IsProject(o.file))
        return TagTool::Fail(err, o.file, "devices needs a .project file", TagTool::BadInput);
    ProjectArchive archive;
    std::string error;
    if (!archive.Open(o.file, error)) return TagTool::Fail(err, o.file, error, TagTool::BadInput);
    // Passing TagTool::Ok only prints the warning; the result is ignored and the listing goes on.
    if (!archive.Warning().empty()) TagTool::Fail(err, o.file, archive.Warning(), TagTool::Ok);
    TagTool::NoteLeftOut(o.file, archive.Report());

    if (o.json) {
        JsonWriter json;
        json.BeginObject();
        json.Key("file").String(o.file);
        json.Key("versionOk").Bool(archive.Warning().empty());
        json.Key("devices").BeginArray();
        for (const VZ_DEVICE& d : archive.Devices()) {
            json.BeginObject();
            json.Key("name").String(Text(d.ControllerName));
            json.Key("deviceGuid").String(Text(d.DeviceGuid));
            json.Key("activeApplication").String(Text(d.ActiveApplication));
            json.Key("application").String(Text(d.ApplicationName));
            json.Key("symbolFile").String(Text(d.SymbolFileName));
            json.EndObject();
        }
        json.EndArray();
        LeftOutReport::WriteJson(archive.Report(), json);
        json.EndObject();
        out << json.Text();
        return TagTool::Ok;
    }
    // Three columns, each as wide as its longest text (names shown on one line).
    std::vector<std::vector<std::string>> rows{{"device", "application", "symbol file"}};
    for (const VZ_DEVICE& d : archive.Devices())
        rows.push_back({Utf8Text::OneLine(Text(d.ControllerName).c_str()),
                        Utf8Text::OneLine(Text(d.ApplicationName).c_str()),
                        Utf8Text::OneLine(
                            (Text(d.ActiveApplication) + "/" + Text(d.SymbolFileName)).c_str())});
    // Only the first two columns are padded, since the third ends the line. Widths come from
    // Utf8Text::Width, not byte counts, so multi-byte names still line up.
    int width[2] = {0, 0};
    for (const auto& row : rows)
        for (int c = 0; c < 2; ++c)
            width[c] = std::max(width[c], Utf8Text::Width(row[c]));
    for (const auto& row : rows) {
        for (int c = 0; c < 2; ++c)
            out << row[c] << std::string(size_t(width[c] - Utf8Text::Width(row[c]) + 2), ' ');
        out << row[2] << '\n';
    }
    // Text output adds the left-out report only when it has entries, while JSON always writes it.
    if (!archive.Report().Empty()) LeftOutReport::WriteText(archive.Report(), out);
    return TagTool::Ok;
}
