/*
 * Loads an older and a newer source, each into its own SymbolLoader and ExportTable, refuses two
 * sources of different handle kinds, and compares the two row tables with TagDiff. Run picks each
 * side's device and loads both sides through Side. Notes, called afterwards, writes what each
 * export left out and whether the rename search was cut.
 */
#include "SourceDiff.h"

#include "CTagHandle.h"
#include "ProjectArchive.h"
#include "TagTool.h"
#include "ToolOptions.h"
#include "TreeCommand.h"

#include <ostream>

bool SourceDiff::Side(const ToolOptions& options, const std::string& path,
                      const std::string& device, SymbolLoader& loader, ExportTable& rows,
                      std::ostream& err) {
    // Side works on a copy of the options narrowed to one file and one device, so both sides share
    // every other option.
    ToolOptions side = options;
    side.files.assign(1, path);
    side.file = path;
    side.device = device;
    if (!loader.Load(side, err)) return false;
    CTagHandle& handle = *loader.Handle();
    // A negative kind leaves the handle's memory size as it was loaded.
    if (side.kind >= 0) handle.SetMemSize(static_cast<unsigned char>(side.kind));
    const unsigned long long limit = static_cast<unsigned long long>(side.maxElements);
    // maxElements bounds the exported element rows; Fill fails when more would be needed or when
    // the rows cannot be read back.
    if (rows.Fill(handle, TreeCommand::Nodes(handle, side), side.direct, side.elements, limit))
        return true;
    TagTool::Fail(err, path,
                  rows.TooManyRows() ? "more than " + std::to_string(limit) +
                                           " element rows (raise --max-elements or use "
                                           "--arrays whole)"
                                     : std::string("the exported rows could not be read back"),
                  TagTool::BadInput);
    return false;
}

bool SourceDiff::Run(const ToolOptions& options, const std::string& older, const std::string& newer,
                     std::ostream& err) {
    m_OldPath = older;
    m_NewPath = newer;
    // One --device names the controller of whichever source is a project; two name the
    // old one's and the new one's.
    const std::vector<std::string>& devices = options.devices;
    // No device gives both sides an empty one. One device goes to both sides, then is cleared for
    // any side that is not a project. Two devices name old and new in order. E.g. {PLC1} with
    // old.xml and new.project gives old "" and new PLC1.
    std::string oldDevice = devices.empty() ? std::string() : devices[0];
    std::string newDevice = devices.size() == 2 ? devices[1] : oldDevice;
    if (devices.size() == 1) {
        // With a single device and no project on either side, the run stops before anything loads.
        if (!ProjectArchive::IsProject(older) && !ProjectArchive::IsProject(newer)) {
            TagTool::Fail(err, older, "--device applies to .project files only", TagTool::BadInput);
            return false;
        }
        if (!ProjectArchive::IsProject(older)) oldDevice.clear();
        if (!ProjectArchive::IsProject(newer)) newDevice.clear();
    }
    // The newer side is not loaded when the older one fails.
    if (!Side(options, older, oldDevice, m_Old, m_OldRows, err) ||
        !Side(options, newer, newDevice, m_New, m_NewRows, err))
        return false;
    // Only the handle kinds must match, so a NodeSet can be compared with a CSV list; the message
    // names each side's first file kind.
    if (std::string(m_Old.SourceKey()) != m_New.SourceKey()) {
        TagTool::Fail(err, newer,
                      std::string(SymbolLoader::KindName(m_New.Kinds()[0])) +
                          " cannot be compared with " + older + ", a " +
                          SymbolLoader::KindName(m_Old.Kinds()[0]) +
                          " (CODESYS and OPC UA sources do not mix)",
                      TagTool::BadInput);
        return false;
    }
    // OPC UA rows keep their node identifiers; CODESYS rows their direct addresses when
    // the addresses are resolved through them.
    const TagDiff::Identity identity = m_Old.OpcUa()    ? TagDiff::Identity::Address
                                       : options.direct ? TagDiff::Identity::DirectAddress
                                                        : TagDiff::Identity::None;
    m_Diff.Compare(m_OldRows, m_NewRows, identity);
    return true;
}

void SourceDiff::Notes(std::ostream& err) const {
    const ExportTable* tables[] = {&m_OldRows, &m_NewRows};
    const std::string* paths[] = {&m_OldPath, &m_NewPath};
    // Old is reported before new, with up to two lines each.
    for (int i = 0; i < 2; ++i) {
        if (tables[i]->LeftOut() > 0)
            err << "tagtool: " << TagTool::Capped(*paths[i]) << ": " << tables[i]->LeftOut()
                << " rows left out: their names cannot be written as references\n";
        if (tables[i]->Repeated() > 0)
            err << "tagtool: " << TagTool::Capped(*paths[i]) << ": " << tables[i]->Repeated()
                << " rows left out: their references are an earlier row's\n";
    }
    if (m_Diff.RenamesCut())
        err << "tagtool: too many removed and added rows alike to search them all for "
               "renames; some stay removed and added\n";
}
