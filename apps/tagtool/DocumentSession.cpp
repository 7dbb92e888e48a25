#include "DocumentSession.h"

#include "CTagHandleCodesys.h"
#include "CodesysDocument.h"
#include "ProjectArchive.h"
#include "SymbolLoader.h"
#include "TagTool.h"
#include "Utf8Text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <vector>

DocumentSession::DocumentSession() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tagtool-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;
    m_Path = buf.data();
    m_Folder = Utf8Text::ToWide(m_Path);
}

DocumentSession::~DocumentSession() {
    std::error_code ec;
    if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ec);
}

bool DocumentSession::Ready(std::ostream& err) const {
    if (!m_Folder.empty()) return true;
    TagTool::Fail(err, "", std::string("cannot make a working folder: ") + std::strerror(errno),
                  TagTool::BadInput);
    return false;
}

bool DocumentSession::Load(CodesysDocument& doc, const std::string& path, bool direct,
                           std::ostream& err, const std::string& device) {
    ProjectArchive project; // keeps the unpacked archive until the load is done
    std::string file = path;
    if (ProjectArchive::IsProject(path)) {
        std::string error;
        const VZ_DEVICE* chosen = project.OpenDevice(path, device, err, error);
        if (!chosen) {
            TagTool::Fail(err, path, error, TagTool::BadInput);
            return false;
        }
        file = project.SymbolFile(*chosen);
    } else if (!device.empty()) {
        TagTool::Fail(err, path, "--device applies to .project files only", TagTool::BadInput);
        return false;
    }
    if (doc.LoadFile(Utf8Text::ToWide(file), m_Folder, direct ? 1 : 0) == 1) return true;
    // The document keeps no reason: the tool's own load of the file gives it.
    std::string reason = "cannot copy the file into the working folder";
    CTagHandleCodesys probe;
    SymbolLoader loader;
    loader.Load(file, direct, probe, reason);
    TagTool::Fail(err, path, reason, TagTool::BadInput);
    return false;
}
