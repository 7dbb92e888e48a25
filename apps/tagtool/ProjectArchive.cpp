#include "ProjectArchive.h"

#include "ArchiveUnpacker.h"
#include "CHostWindow.h"
#include "CodesysDocument.h"
#include "SymbolLoader.h"
#include "TagTool.h"
#include "Utf8Text.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace {

// The host while a project opens: notes which texts the import would show instead of
// showing them, and answers the version question with Yes.
class NotingHost : public CHostWindow {
public:
    HostResult Send(unsigned message, HostWParam wParam, HostLParam lParam) override {
        if (message != UM_GET_TEXT || !lParam) return 0;
        *reinterpret_cast<wchar_t*>(lParam) = L'\0';
        m_Asked = static_cast<int>(wParam);
        return 1;
    }
    int Post(unsigned, HostWParam, HostLParam) override { return 0; }
    int MessageBox(void*, const wchar_t*, const wchar_t*, unsigned style) override {
        shown.push_back(m_Asked);
        return (style & MB_YESNO) == MB_YESNO ? IDYES : IDOK;
    }
    bool Showed(int number) const {
        return std::find(shown.begin(), shown.end(), number) != shown.end();
    }

    std::vector<int> shown;

private:
    int m_Asked = 0;
};

// Registers a host window for a scope and puts the former one back.
class HostScope {
public:
    explicit HostScope(CHostWindow* window) : m_Former(GetHostWindow()) { SetHostWindow(window); }
    ~HostScope() { SetHostWindow(m_Former); }
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;

private:
    CHostWindow* m_Former;
};

} // namespace

ProjectArchive::~ProjectArchive() {
    RemoveVZTempFolder(m_TempDir);
}

bool ProjectArchive::IsProject(const std::string& path) {
    static const size_t n = sizeof ".project" - 1;
    return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, ".project") == 0;
}

bool ProjectArchive::Open(const std::string& path, std::string& error) {
    RemoveVZTempFolder(m_TempDir);
    m_TempDir[0] = L'\0';
    m_Devices.clear();
    m_Warning.clear();
    const std::wstring project = Utf8Text::ToWide(path);
    NotingHost host;
    int ok;
    {
        HostScope scope(&host);
        CodesysDocument reader; // ParseVZProjectFile leaves the document as it is
        ok = reader.ParseVZProjectFile(project, nullptr, m_TempDir, m_Devices, 1);
    }
    if (host.Showed(TEXT_INDEX_VERSION))
        m_Warning = "the index's TagSharingFileVersion does not begin with 1.0.; read anyway";
    if (ok == 1) return true;
    if (host.Showed(TEXT_NO_ARCHIVE)) {
        error = "no archive " + Utf8Text::FromWide(VZArchivePath(project).c_str()) +
                " beside the project file";
        return false;
    }
    const std::string why = ArchiveUnpacker::GetLastError();
    error = "the archive holds no usable index Project.json (" +
            (why.empty() ? std::string("missing, not JSON, a required field missing, or no "
                                       "controller with a symbol file")
                         : why) +
            ")";
    return false;
}

const VZ_DEVICE* ProjectArchive::Find(const std::string& name, std::string& error) const {
    if (m_Devices.empty()) {
        error = "the project lists no device";
        return nullptr;
    }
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
    if (!m_Warning.empty()) TagTool::Fail(err, path, m_Warning, TagTool::Ok);
    return Find(device, error);
}

bool ProjectArchive::ReadSymbols(const std::string& path, const std::string& device,
                                 std::string& data, std::ostream& err, std::string& error) {
    ProjectArchive archive;
    const VZ_DEVICE* chosen = archive.OpenDevice(path, device, err, error);
    if (!chosen) return false;
    const std::string file = archive.SymbolFile(*chosen);
    if (file.empty() || !SymbolLoader::ReadFile(file, data, error)) {
        error = "symbol file " + Utf8Text::FromWide(chosen->SymbolFileName.c_str()) +
                " of device " + Utf8Text::FromWide(chosen->ControllerName.c_str()) +
                " in the archive: " + (file.empty() ? "unusable name" : error);
        return false;
    }
    return true;
}
