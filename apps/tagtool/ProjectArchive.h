#pragma once

#include "LoadReport.h"
#include "VZProjectImport.h"

#include <iosfwd>
#include <string>

// A PLC tool project opened for the tool: the ".tgs" archive beside FILE.project
// unpacked into a temporary folder (removed when the object goes away) and the
// controllers its index lists. The import's own checks apply: a refused archive or an
// unusable index is a failure with the import's reason; an index version that does not
// match is read anyway with a warning (there is nobody to ask).
class ProjectArchive {
public:
    ProjectArchive() = default;
    ~ProjectArchive();
    ProjectArchive(const ProjectArchive&) = delete;
    ProjectArchive& operator=(const ProjectArchive&) = delete;

    // True when the file name ends with ".project" (any case).
    static bool IsProject(const std::string& path);

    // Unpacks the archive of the project at path and reads its devices; false with a
    // one-line reason in error.
    bool Open(const std::string& path, std::string& error);
    const VZDeviceArray& Devices() const { return m_Devices; }
    // A note about the index (its version does not match), empty when there is none.
    const std::string& Warning() const { return m_Warning; }
    // The controllers of the index that cannot be used.
    const LoadReport& Report() const { return m_Report; }
    // The device whose controller is named name, the first for an empty name; null with
    // a reason naming the devices there are.
    const VZ_DEVICE* Find(const std::string& name, std::string& error) const;
    // Path of the device's symbol file in the unpacked folder.
    std::string SymbolFile(const VZ_DEVICE& device) const;

    // Opens the project at path and finds the device named device (empty: the first); the
    // warning, if any, goes to err. Null with a reason in error.
    const VZ_DEVICE* OpenDevice(const std::string& path, const std::string& device,
                                std::ostream& err, std::string& error);

    // The symbol file text of the device named device (empty: the first) of the project at
    // path; the warning, if any, goes to err, the unusable controllers to report. False
    // with a reason in error.
    static bool ReadSymbols(const std::string& path, const std::string& device, std::string& data,
                            std::ostream& err, std::string& error, LoadReport& report);

private:
    wchar_t m_TempDir[VZPathRoom] = {0};
    VZDeviceArray m_Devices;
    std::string m_Warning;
    LoadReport m_Report;
};
