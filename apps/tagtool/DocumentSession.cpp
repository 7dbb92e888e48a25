#include "DocumentSession.h"

#include "CTagHandleCodesys.h"
#include "CodesysDocument.h"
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
                           std::ostream& err) {
    if (doc.LoadFile(Utf8Text::ToWide(path), m_Folder, direct ? 1 : 0) == 1) return true;
    // The document keeps no reason: the tool's own load of the file gives it.
    std::string reason = "cannot copy the file into the working folder";
    CTagHandleCodesys probe;
    SymbolLoader loader;
    loader.Load(path, direct, probe, reason);
    TagTool::Fail(err, path, reason, TagTool::BadInput);
    return false;
}
