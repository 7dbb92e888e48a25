/*
 * Opens a project's tag archive (the project path with its extension replaced by ".tgs"), unpacks
 * it into a fresh temporary folder, and reads the Project.json index into the devices whose active
 * application names a symbol file. The chosen device's symbol file is then loaded into a
 * CodesysDocument. LoadVZProjectFile sets the order: ParseVZProjectFile (archive, folder, index,
 * version question), then the host's device chooser, then LoadXMLFromVZProject. LoadVZProjectFile
 * removes the folder on each failure before the load, and LoadXMLFromVZProject removes it at its
 * end. Reasons found in the index wait in m_ImportReport and join the load report only after the
 * symbol file has loaded.
 */
#include "VZProjectImport.h"

#include "ArchiveUnpacker.h"
#include "CDeviceChooser.h"
#include "CHostWindow.h"
#include "CTagLib.h"
#include "CodePage.h"
#include "CodesysDocument.h"
#include "FileSystem.h"
#include "RelativePath.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Appends the components of a relative name to path, each after a '/'; false when the
// name would leave the folder (RelativePath's rule).
bool AppendRelative(std::wstring& path, const std::wstring& name) {
    // Nothing is appended until Split succeeds, so a refused name leaves path unchanged. If Split
    // yields "App" and "sym.xml", "/t" becomes "/t/App/sym.xml".
    std::vector<std::wstring> parts;
    if (!RelativePath::Split(std::wstring_view(name), parts)) return false;
    for (const std::wstring& part : parts)
        path += L'/' + part;
    return true;
}

std::wstring ToWide(const QString& text) {
    return text.toStdWString();
}

// Why a controller of the index adds no device.
const LoadReport::Reason kNoActiveApplication = {
    "vz-no-active-application", LoadItemKind::ArchiveEntry,
    "The controller's active application is not among its applications."};
const LoadReport::Reason kNoSymbolFile = {
    "vz-no-symbol-file", LoadItemKind::ArchiveEntry,
    "The controller's active application has no symbol configuration file."};
const LoadReport::Reason kUnsafeName = {
    "vz-unsafe-name", LoadItemKind::ArchiveEntry,
    "The controller's application or symbol file name would lead outside the archive's "
    "folder (absolute, \"..\" or a NUL)."};

// Reads the devices of the controllers array (steps after the version check); the
// controllers that add none go to report, a missing required field to error.
int ReadControllers(const QJsonArray& controllers, VZDeviceArray& devices, LoadReport* report,
                    std::string* error) {
    // index is incremented before any check, so messages call the first controller "controller 1".
    int index = 0;
    // A missing required field ends the whole read with 0, and devices added by earlier
    // controllers stay in the array.
    auto fail = [&](const char* what) {
        if (error) *error = "controller " + std::to_string(index) + " of the index lacks " + what;
        return 0;
    };
    for (const QJsonValue& item : controllers) {
        ++index;
        QJsonObject controller = item.toObject();
        QJsonValue name = controller.value(QStringLiteral("Name"));
        QJsonValue active = controller.value(QStringLiteral("ActiveApplication"));
        QJsonValue apps = controller.value(QStringLiteral("Applications"));
        if (!name.isString()) return fail("a string \"Name\"");
        if (!active.isString()) return fail("a string \"ActiveApplication\"");
        if (!apps.isArray()) return fail("an array \"Applications\"");
        QString activeGuid = active.toString();
        // Starts as the no-active-application reason and moves on as the controller gets further:
        // no symbol file, then unsafe name, then null once a device is added.
        const LoadReport::Reason* unused = &kNoActiveApplication;
        for (const QJsonValue& appItem : apps.toArray()) {
            QJsonObject app = appItem.toObject();
            QJsonValue guid = app.value(QStringLiteral("ObjectGuid"));
            if (!guid.isString()) return fail("a string \"ObjectGuid\" in an application");
            // Every application before the active one must have a string ObjectGuid. Applications
            // after it are not examined, because the loop breaks.
            if (guid.toString() != activeGuid) continue;
            QJsonValue deviceGuid = app.value(QStringLiteral("DeviceGuid"));
            QJsonValue appName = app.value(QStringLiteral("Name"));
            if (!deviceGuid.isString() || !appName.isString())
                return fail("a string \"DeviceGuid\" or \"Name\" in its active application");
            QJsonValue config = app.value(QStringLiteral("SymbolConfiguration"));
            QJsonValue file = config.toObject().value(QStringLiteral("FileName"));
            unused = &kNoSymbolFile;
            // A missing or non-object SymbolConfiguration gives an undefined FileName, so the
            // controller is reported as having no symbol file.
            if (config.isObject() && file.isString()) {
                VZ_DEVICE device;
                device.DeviceGuid = ToWide(deviceGuid.toString());
                device.ControllerName = ToWide(name.toString());
                device.ActiveApplication = ToWide(activeGuid);
                device.ApplicationName = ToWide(appName.toString());
                device.SymbolFileName = ToWide(file.toString());
                // Names that would lead out of the archive's folder make the device
                // unusable; the other controllers still count.
                unused = &kUnsafeName;
                // Building the path against "/" only tests the names; the real folder is joined
                // again at load time.
                if (!VZSymbolFilePath(L"/", device).empty()) {
                    devices.push_back(device);
                    unused = nullptr;
                }
            }
            break; // the first matching application is the active one
        }
        if (unused && report) report->Add(unused, name.toString().toStdString());
    }
    return 1;
}

// Keeps a temporary folder until the end of the scope (or until released).
class TempFolderGuard {
public:
    explicit TempFolderGuard(const wchar_t* path) : m_path(path) {}
    ~TempFolderGuard() {
        if (m_path) RemoveVZTempFolder(m_path);
    }
    TempFolderGuard(const TempFolderGuard&) = delete;
    TempFolderGuard& operator=(const TempFolderGuard&) = delete;

private:
    const wchar_t* m_path;
};

int ShowText(void* parent, int number, unsigned style) {
    return HostMessageBox(parent, number, style);
}

} // namespace

int ParseVZJsonText(const char* data, std::size_t size, VZDeviceArray& devices, int& versionOk,
                    LoadReport* report, std::string* error) {
    // Sizes above INT32_MAX are refused before the cast to qsizetype.
    if (!data || size > static_cast<std::size_t>(INT32_MAX)) return 0;
    try {
        QJsonParseError parse;
        QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(data, static_cast<qsizetype>(size)), &parse);
        if (parse.error != QJsonParseError::NoError) {
            if (error)
                *error = "the index is not JSON (" + parse.errorString().toStdString() +
                         " at byte " + std::to_string(parse.offset) + ")";
            return 0;
        }
        // The array is cleared only after the text parses, so text that is not JSON leaves the
        // caller's devices as they were.
        devices.clear();
        // A top-level array yields an empty object, so it fails below for lacking "Controllers".
        QJsonObject top = doc.object();
        QJsonValue version = top.value(QStringLiteral("TagSharingFileVersion"));
        // A missing or non-string version counts as compatible. "1.0.3" passes, while "1.0" and
        // "1.1.0" do not.
        versionOk = version.isString() ? version.toString().startsWith(QStringLiteral("1.0.")) : 1;
        QJsonValue controllers = top.value(QStringLiteral("Controllers"));
        if (!controllers.isArray()) {
            if (error) *error = "the index has no array \"Controllers\"";
            return 0;
        }
        return ReadControllers(controllers.toArray(), devices, report, error);
    } catch (const std::bad_alloc&) {
        // Running out of memory ends with an empty reason.
        if (error) error->clear();
        return 0;
    }
}

// Without a report or error string, the reasons for unusable controllers and the parse error text
// are dropped.
int ParseVZJsonText(const char* data, std::size_t size, VZDeviceArray& devices, int& versionOk) {
    return ParseVZJsonText(data, size, devices, versionOk, nullptr, nullptr);
}

int ParseVZJsonFile(const std::wstring& jsonPath, VZDeviceArray& devices, int& versionOk) {
    long size = 0;
    std::unique_ptr<char, void (*)(void*)> data(CTagLib::GetFileData(jsonPath.c_str(), &size),
                                                std::free);
    if (!data) return 0;
    return ParseVZJsonText(data.get(), static_cast<std::size_t>(size), devices, versionOk);
}

std::wstring VZArchivePath(const std::wstring& projectFile) {
    // A dot counts only inside the last component: "/p/a.b/proj" gives "/p/a.b/proj.tgs",
    // "/p/proj.x" gives "/p/proj.tgs", and "/p/.x" gives "/p/.tgs".
    size_t name = projectFile.find_last_of(L"/\\");
    name = name == std::wstring::npos ? 0 : name + 1;
    size_t dot = projectFile.rfind(L'.');
    if (dot == std::wstring::npos || dot < name) dot = projectFile.size();
    return projectFile.substr(0, dot) + L".tgs";
}

std::wstring VZTempFolderName(int year, int month, int day, int hour, int minute, int second,
                              int millisecond) {
    // Each field is written in hex with no padding or separator, so hour 10 and minute 5 give
    // "a5". Seven unsigned values in hex fit easily in 96 characters.
    wchar_t name[96];
    std::swprintf(name, sizeof(name) / sizeof(name[0]), L"VZ_%x%x%x%x%x%x%x",
                  static_cast<unsigned>(year), static_cast<unsigned>(month),
                  static_cast<unsigned>(day), static_cast<unsigned>(hour),
                  static_cast<unsigned>(minute), static_cast<unsigned>(second),
                  static_cast<unsigned>(millisecond));
    return name;
}

int CreateVZTempFolder(wchar_t* tempDir, std::size_t room) {
    // tempDir is emptied first, so a caller that removes it after a failure finds nothing to
    // remove.
    if (!tempDir || room == 0) return 0;
    tempDir[0] = L'\0';
    try {
        std::wstring base = L"/tmp/";
        const char* env = std::getenv("TMPDIR");
        // Only an absolute TMPDIR is used; a relative or unconvertible one leaves "/tmp/".
        if (env && env[0] == '/') {
            wchar_t wide[4096];
            long n = CodePage::ToWide(CodePage::Utf8, env, std::strlen(env), wide, 4095);
            if (n > 0) {
                base.assign(wide, static_cast<size_t>(n));
                if (base.back() != L'/') base += L'/';
            }
        }
        // A name that exists (an earlier import in the same millisecond, or anything
        // else) is never reused: wait for a fresh time. Bounded, so that a folder full of
        // future names cannot hold the import forever.
        for (int attempt = 0; attempt < 100000; ++attempt) {
            using namespace std::chrono;
            system_clock::time_point now = system_clock::now();
            time_t seconds = system_clock::to_time_t(now);
            // The milliseconds are the epoch count modulo 1000, so they belong to the same second
            // that gmtime_r splits.
            int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() %
                                      1000);
            struct tm utc;
            if (!gmtime_r(&seconds, &utc)) return 0;
            std::wstring path =
                base + VZTempFolderName(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                                        utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
            std::string native;
            // A path with no room for its terminator in tempDir fails at once rather than being
            // cut.
            if (path.size() >= room || !FileSystem::NativePath(path, &native)) return 0;
            // mkdir succeeds only for a name that does not exist yet. EEXIST reads the clock
            // again, and any other error fails.
            if (mkdir(native.c_str(), 0700) == 0) {
                std::wmemcpy(tempDir, path.c_str(), path.size() + 1);
                return 1;
            }
            if (errno != EEXIST) return 0;
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

void RemoveVZTempFolder(const wchar_t* tempDir) {
    if (!tempDir || !*tempDir) return;
    try {
        std::wstring path = tempDir;
        while (path.size() > 1 && path.back() == L'/')
            path.pop_back();
        size_t slash = path.rfind(L'/');
        // Trailing slashes are dropped first, so "/tmp/VZ_1/" checks "VZ_1". A last component that
        // does not begin with "VZ_" is left alone.
        if (path.compare(slash == std::wstring::npos ? 0 : slash + 1, 3, L"VZ_") != 0) return;
        std::string native;
        if (!FileSystem::NativePath(path, &native)) return;
        std::error_code ec;
        // Errors land in ec and are dropped, so a folder that cannot be removed stays without a
        // report.
        std::filesystem::remove_all(native, ec);
    } catch (const std::bad_alloc&) {
    }
}

std::wstring VZSymbolFilePath(const std::wstring& tempDir, const VZ_DEVICE& device) {
    // An empty tempDir or a name that RelativePath refuses gives an empty path, which callers
    // treat as unusable.
    if (tempDir.empty()) return std::wstring();
    std::wstring path = tempDir;
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    // A bare "/" becomes empty, so joining gives "/App/sym.xml" rather than "//App/sym.xml".
    if (path == L"/") path.clear();
    if (!AppendRelative(path, device.ActiveApplication) ||
        !AppendRelative(path, device.SymbolFileName))
        return std::wstring();
    return path;
}

int OpenVZProject(const std::wstring& projectFile, wchar_t* tempDir, VZDeviceArray& devices,
                  int& versionOk, LoadReport* report, VZImportFailure& failure,
                  std::string& error) {
    // These values are the out-of-memory result, which a bad_alloc caught below returns with
    // unchanged.
    failure = VZImportFailure::NoIndex;
    error = "out of memory";
    if (!tempDir) return 0;
    tempDir[0] = L'\0';
    try {
        const std::wstring archive = VZArchivePath(projectFile);
        std::string nativeArchive, nativeTemp;
        // The archive is checked before the folder is made, so a missing archive leaves no
        // temporary folder behind.
        if (!FileSystem::Exists(archive)) {
            failure = VZImportFailure::NoArchive;
            FileSystem::NativePath(archive, &nativeArchive);
            error = "no archive " + nativeArchive + " beside the project file";
            return 0;
        }
        // Once CreateVZTempFolder succeeds, tempDir names the folder on every later failure as
        // well, and the caller must remove it.
        if (!CreateVZTempFolder(tempDir, VZPathRoom) ||
            !FileSystem::NativePath(archive, &nativeArchive) ||
            !FileSystem::NativePath(tempDir, &nativeTemp)) {
            error = "cannot make a temporary folder to unpack the archive into";
            return 0;
        }
        std::string why;
        if (!ArchiveUnpacker::Unpack(nativeArchive, nativeTemp, &why)) {
            failure = VZImportFailure::ArchiveRefused;
            error = "the archive " + nativeArchive + " cannot be unpacked: " + why;
            return 0;
        }
        const std::wstring index = std::wstring(tempDir) + L"/Project.json";
        if (!FileSystem::IsRegularFile(index)) {
            error = "the archive holds no index Project.json";
            return 0;
        }
        long size = 0;
        std::unique_ptr<char, void (*)(void*)> data(CTagLib::GetFileData(index.c_str(), &size),
                                                    std::free);
        why.clear();
        // Parse reasons stay in this local report and reach the caller's report only on success.
        // On failure, the first of them explains why no device was usable.
        LoadReport unused;
        versionOk = 1;
        if (!data) {
            why = "it is empty or cannot be read";
        } else if (!ParseVZJsonText(data.get(), static_cast<std::size_t>(size), devices, versionOk,
                                    &unused, &why)) {
        } else if (devices.empty()) {
            why = "no controller has a usable symbol file";
            // The message then reads, for example, "no controller has a usable symbol file (The
            // controller's active application has no symbol configuration file.)".
            if (!unused.Empty()) {
                const LoadReport::Entry& first = unused.Entries()[0];
                why += std::string(" (") + first.reason->text + ")";
            }
        }
        if (!why.empty() || devices.empty()) {
            error = "the archive's index Project.json is not usable: " +
                    (why.empty() ? std::string("out of memory") : why);
            return 0;
        }
        if (report) report->Merge(unused);
        failure = VZImportFailure::None;
        error.clear();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CodesysDocument::ParseVZProjectFile(std::wstring projectFile, void* parent, wchar_t* tempDir,
                                        std::vector<VZ_DEVICE>& devices, int showErrors) {
    if (!tempDir) return Failed("no room for the temporary folder's path");
    try {
        // OpenVZProject refills the report. After a success it stays filled until
        // LoadXMLFromVZProject merges it.
        m_ImportReport.Clear();
        VZImportFailure failure;
        std::string error;
        int versionOk = 1;
        if (!OpenVZProject(projectFile, tempDir, devices, versionOk, &m_ImportReport, failure,
                           error)) {
            // The missing-archive text is shown only for NoArchive; every other failure shows the
            // index text.
            if (showErrors)
                ShowText(parent,
                         failure == VZImportFailure::NoArchive ? TEXT_NO_ARCHIVE : TEXT_NO_INDEX,
                         MB_OK | MB_ICONEXCLAMATION);
            return Failed(error);
        }
        // Asked whatever showErrors says; only a Yes goes on.
        if (!versionOk && ShowText(parent, TEXT_INDEX_VERSION, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return Failed("the index's TagSharingFileVersion does not begin with 1.0. and the "
                          "import was declined");
        return 1;
    } catch (const std::bad_alloc&) {
        return Failed("out of memory");
    }
}

int CodesysDocument::LoadXMLFromVZProject(std::wstring projectFile, std::wstring garbageDir,
                                          wchar_t* tempDir, void* parent, VZ_DEVICE device) {
    // Removes tempDir on every return from here, whether the load worked or not.
    TempFolderGuard removeAtEnd(tempDir);
    try {
        // A null tempDir gives an empty path, which takes the load-failure branch.
        std::wstring symbolFile = VZSymbolFilePath(tempDir ? tempDir : L"", device);
        int loaded = 0;
        if (!symbolFile.empty()) {
            std::wstring busyText = HostGetText(TEXT_LOADING);
            // Loading runs under the host's busy runner with the loading text, and only a result
            // of 1 counts as loaded.
            loaded = GetBusyRunner()->Run(parent, busyText.c_str(),
                                          [&]() { return LoadFile(symbolFile, garbageDir, 0); });
        }
        if (loaded != 1) {
            ShowText(parent, TEXT_LOAD_FAILED, MB_OK | MB_ICONEXCLAMATION);
            std::string file;
            FileSystem::NativePath(device.SymbolFileName, &file);
            if (symbolFile.empty())
                return Failed("the symbol file name " + file + " of the device is unusable");
            // The loader's reason stays, with its line and column.
            return Failed("symbol file " + file + ": " + m_LoadError, m_LoadErrorRow,
                          m_LoadErrorColumn);
        }
        // The index reasons join the load report only now, and are then cleared so that a later
        // import starts empty.
        m_LoadReport.Merge(m_ImportReport);
        m_ImportReport.Clear();
        m_ProjectFile = projectFile;
        m_DeviceGuid = device.DeviceGuid;
        m_DeviceName = device.ControllerName;
        FileTime64 time;
        // The write time and the CRC are stored only when they can be read; otherwise the earlier
        // values stay.
        if (FileSystem::LastWriteTime(VZArchivePath(projectFile), &time)) m_ArchiveTime = time;
        std::uint32_t crc;
        if (FileSystem::FileCrc32(symbolFile, &crc)) m_ArchiveCrc = crc;
        return 1;
    } catch (const std::bad_alloc&) {
        return Failed("out of memory");
    }
}

int CodesysDocument::LoadVZProjectFile(std::wstring projectFile, std::wstring garbageDir,
                                       void* parent) {
    // The folder's path lives in this buffer for the whole import, and CreateVZTempFolder refuses
    // paths that do not fit VZPathRoom.
    wchar_t tempDir[VZPathRoom] = {0};
    try {
        VZDeviceArray devices;
        if (!ParseVZProjectFile(projectFile, parent, tempDir, devices, 1)) {
            RemoveVZTempFolder(tempDir);
            return 0;
        }
        // A chooser result other than 1, or an index outside devices, ends the import with an
        // empty reason.
        int sel = 0;
        if (GetDeviceChooser()->ChooseDevice(devices, sel) != 1 || sel < 0 ||
            static_cast<size_t>(sel) >= devices.size()) {
            RemoveVZTempFolder(tempDir);
            return Failed(""); // the user's choice, not a failure to report
        }
        // From here the temporary folder is LoadXMLFromVZProject's to remove.
        return LoadXMLFromVZProject(projectFile, garbageDir, tempDir, parent, devices[sel]);
    } catch (const std::bad_alloc&) {
        RemoveVZTempFolder(tempDir);
        return Failed("out of memory");
    }
}
