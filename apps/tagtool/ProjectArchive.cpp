/*
 * Wraps the project import. Open unpacks the archive beside a ".project" file into m_TempDir and
 * collects its devices, warning and report. Find and SymbolFile then pick a device and locate its
 * symbol file in that folder. The folder lives only as long as the object and is replaced by each
 * Open, so a path from SymbolFile stops being usable after either. ReadSymbols runs these steps on
 * a local archive and copies the file text and report out before the folder goes.
 */
#include "ProjectArchive.h"

#include "SymbolLoader.h"
#include "TagTool.h"
#include "Utf8Text.h"

#include <algorithm>
#include <strings.h>
#include <vector>

ProjectArchive::~ProjectArchive() {
    RemoveVZTempFolder(m_TempDir);
}

bool ProjectArchive::IsProject(const std::string& path) {
    // sizeof counts the terminating null, hence the -1 that leaves 8.
    static const size_t n = sizeof ".project" - 1;
    // Compares the last 8 characters without case, so "A.PROJECT" matches and a name shorter than
    // ".project" never does.
    return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, ".project") == 0;
}

bool ProjectArchive::Open(const std::string& path, std::string& error) {
    // Each Open drops the previous folder and state first, so one object can be reopened. A failed
    // Open leaves it with no devices.
    RemoveVZTempFolder(m_TempDir);
    m_TempDir[0] = L'\0';
    m_Devices.clear();
    m_Warning.clear();
    m_Report.Clear();
    VZImportFailure failure;
    // The import only turns versionOk to 0 on a version mismatch, which becomes a warning rather
    // than a failure.
    int versionOk = 1;
    if (!OpenVZProject(Utf8Text::ToWide(path), m_TempDir, m_Devices, versionOk, &m_Report, failure,
                       error))
        return false;
    if (!versionOk)
        m_Warning = "the index's TagSharingFileVersion does not begin with 1.0.; read anyway";
    return true;
}

const VZ_DEVICE* ProjectArchive::Find(const std::string& name, std::string& error) const {
    if (m_Devices.empty()) {
        error = "the project lists no device";
        return nullptr;
    }
    // An empty name picks the first device. Otherwise the controller name must match exactly, case
    // included, and the error lists every name in order.
    if (name.empty()) return &m_Devices[0];
    std::string names;
    for (const VZ_DEVICE& device : m_Devices) {
        const std::string controller = Utf8Text::FromWide(device.ControllerName.c_str());
        if (controller == name) return &device;
        names += (names.empty() ? "" : ", ") + controller;
    }
    error = "no device '" + name + "' in the project (devices: " + names + ")";
    return nullptr;
}

std::string ProjectArchive::SymbolFile(const VZ_DEVICE& device) const {
    return Utf8Text::FromWide(VZSymbolFilePath(m_TempDir, device).c_str());
}

const VZ_DEVICE* ProjectArchive::OpenDevice(const std::string& path, const std::string& device,
                                            std::ostream& err, std::string& error) {
    if (!Open(path, error)) return nullptr;
    // Fail is called only to print the warning in the usual one-line form; its Ok status is
    // dropped.
    if (!m_Warning.empty()) TagTool::Fail(err, path, m_Warning, TagTool::Ok);
    return Find(device, error);
}

bool ProjectArchive::ReadSymbols(const std::string& path, const std::string& device,
                                 std::string& data, std::ostream& err, std::string& error,
                                 LoadReport& report) {
    ProjectArchive archive;
    const VZ_DEVICE* chosen = archive.OpenDevice(path, device, err, error);
    if (!chosen) return false;
    // The report is merged before the file is read, so the unusable controllers reach report even
    // when reading the symbol file then fails.
    report.Merge(archive.Report());
    const std::string file = archive.SymbolFile(*chosen);
    // An empty path is reported as an unusable name; otherwise the reader's own reason is kept in
    // the longer message.
    if (file.empty() || !SymbolLoader::ReadFile(file, data, error)) {
        error = "symbol file " + Utf8Text::FromWide(chosen->SymbolFileName.c_str()) +
                " of device " + Utf8Text::FromWide(chosen->ControllerName.c_str()) +
                " in the archive: " + (file.empty() ? "unusable name" : error);
        return false;
    }
    return true;
}
