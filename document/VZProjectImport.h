#pragma once

#include "LoadReport.h"
#include "TagSymbolsExport.h"
#include "VZ_DEVICE.h"

#include <cstddef>
#include <string>

// Import of a PLC tool project: the ".project" file has beside it a 7z archive ".tgs"
// holding the index Project.json and one symbol file per application, in the folder
// named by the application's "ObjectGuid". The CodesysDocument members
// ParseVZProjectFile, LoadXMLFromVZProject and LoadVZProjectFile use what follows.

// Room of a temporary folder path in wide characters, with the terminator.
enum { VZPathRoom = 260 };

// Reads the index at jsonPath. Returns 1 on success (also with no controllers), 0 when
// the file cannot be read, is not JSON, or a controller or its active application lacks
// a required string or array. devices is emptied once the text parsed; devices found
// before a failure stay in it. A controller without an active application, without a
// "SymbolConfiguration" object with a string "FileName", or whose "ActiveApplication" or
// "FileName" would lead outside the archive's folder (absolute, "..", NUL) adds nothing.
// versionOk becomes 0 when "TagSharingFileVersion" is a string not beginning "1.0.",
// else 1 (untouched when the text does not parse).
TAGSYMBOLS_EXPORT int ParseVZJsonFile(const std::wstring& jsonPath, VZDeviceArray& devices,
                                      int& versionOk);
// The same for size bytes of index text in memory (null data: 0).
TAGSYMBOLS_EXPORT int ParseVZJsonText(const char* data, std::size_t size, VZDeviceArray& devices,
                                      int& versionOk);
// The same, and report (when not null) counts each controller that adds nothing, under
// its reason with its name; error (when not null) gets why a 0 result failed.
TAGSYMBOLS_EXPORT int ParseVZJsonText(const char* data, std::size_t size, VZDeviceArray& devices,
                                      int& versionOk, LoadReport* report, std::string* error);

// Why a project import stopped.
enum class VZImportFailure { None, NoArchive, ArchiveRefused, NoIndex, VersionDeclined, NoDevice };

// The first steps of an import, asking nobody: makes a temporary folder (its path into
// tempDir, room VZPathRoom), unpacks the archive beside projectFile into it and reads
// its index. 1 with the devices (at least one), versionOk 0 when the index's version
// does not begin "1.0." (the caller decides whether to go on), and in report (when not
// null) the controllers of the index that cannot be used. 0 with failure (NoArchive,
// ArchiveRefused or NoIndex) and a one-line reason (UTF-8) in error; the folder, when
// made, is left for the caller to remove.
TAGSYMBOLS_EXPORT int OpenVZProject(const std::wstring& projectFile, wchar_t* tempDir,
                                    VZDeviceArray& devices, int& versionOk, LoadReport* report,
                                    VZImportFailure& failure, std::string& error);

// The archive of a project file: its extension (from the last '.' of the file name)
// replaced by ".tgs", or ".tgs" appended when it has none.
TAGSYMBOLS_EXPORT std::wstring VZArchivePath(const std::wstring& projectFile);

// The temporary folder name for a UTC time: "VZ_" and year, month, day, hour, minute,
// second and millisecond in lower-case hexadecimal without leading zeros
// (2024-03-05 14:07:09.250 gives "VZ_7e835e79fa").
TAGSYMBOLS_EXPORT std::wstring VZTempFolderName(int year, int month, int day, int hour, int minute,
                                                int second, int millisecond);
// Makes a new temporary folder "VZ_<hex time>" (mode 0700) in $TMPDIR, or /tmp when that
// is unset or not absolute, trying a fresh time while the name exists, and writes its
// path into tempDir (room characters with the terminator). Returns 1; 0 with tempDir
// empty (when room allows) when the path does not fit or the folder cannot be made.
TAGSYMBOLS_EXPORT int CreateVZTempFolder(wchar_t* tempDir, std::size_t room);
// Removes a temporary folder with its content. Only a path whose last component begins
// with "VZ_" is removed; null, empty and other paths are ignored, as are failures.
TAGSYMBOLS_EXPORT void RemoveVZTempFolder(const wchar_t* tempDir);

// Path of a device's symbol file in tempDir: tempDir/ActiveApplication/SymbolFileName
// ('\' counting as a separator). Empty when tempDir is empty or either name is empty,
// absolute, holds a ".." component or a NUL: such a device is not usable.
TAGSYMBOLS_EXPORT std::wstring VZSymbolFilePath(const std::wstring& tempDir,
                                                const VZ_DEVICE& device);
