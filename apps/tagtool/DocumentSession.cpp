/*
 * Makes a private working folder under TMPDIR (or /tmp) when constructed and removes it with
 * everything in it when destroyed. Load turns a path into the file that is actually loaded: a
 * .project archive is unpacked to its chosen controller's symbol file, and any other path is used
 * as given. Load then hands that file to the document together with the wide folder path. The
 * usual order is construct, check Ready, then Load; ReasonOf builds the one-line message that Load
 * writes when the loader fails.
 */
#include "DocumentSession.h"

#include "CodesysDocument.h"
#include "ProjectArchive.h"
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
    // A TMPDIR that is set but empty counts as unset, so the folder goes under /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tagtool-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // On failure both paths stay empty; Ready reports that and the destructor then has nothing to
    // remove.
    if (!mkdtemp(buf.data())) return;
    m_Path = buf.data();
    m_Folder = Utf8Text::ToWide(m_Path);
}

DocumentSession::~DocumentSession() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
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
    // Declared before the branch so that the unpacked archive files still exist when LoadFile
    // reads them below.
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
    // LoadFile signals success with 1; any other value is treated as failure.
    if (doc.LoadFile(Utf8Text::ToWide(file), m_Folder, direct ? 1 : 0) != 1) {
        TagTool::Fail(err, path, ReasonOf(doc), TagTool::BadInput);
        return false;
    }
    // The left-out counts are noted only after a successful load, first the archive's and then the
    // document's.
    TagTool::NoteLeftOut(path, project.Report());
    TagTool::NoteLeftOut(path, doc.GetLoadReport());
    return true;
}

std::string DocumentSession::ReasonOf(const CodesysDocument& doc, const char* where) {
    std::string reason = doc.GetLoadError();
    if (reason.empty()) reason = "the document could not be loaded";
    if (doc.GetLoadErrorRow() > 0) {
        reason += " at line " + std::to_string(doc.GetLoadErrorRow());
        if (doc.GetLoadErrorColumn() > 0)
            reason += ", column " + std::to_string(doc.GetLoadErrorColumn());
        reason += where;
    }
    return reason;
}
