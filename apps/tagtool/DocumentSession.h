#pragma once

#include <iosfwd>
#include <string>

class CodesysDocument;
class ToolOptions;

// What the document commands (checkmem, save, load, share) share: a private working
// folder for the documents' file copies, removed with its content at the end, and a
// file load into a document with the document's reason when it fails (what the load
// left out is counted for --strict).
class DocumentSession {
public:
    DocumentSession();  // makes the folder under $TMPDIR (or /tmp)
    ~DocumentSession(); // removes it
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    // The folder; empty when it could not be made.
    const std::wstring& Folder() const { return m_Folder; }
    // The folder, or false after writing why it could not be made to err.
    bool Ready(std::ostream& err) const;
    // Loads path into doc (CodesysDocument::LoadFile); false after writing the reason
    // (the loader's, with line and column) to err. A .project gives the symbol file of its
    // controller named device (empty: the first); device is refused for other files.
    bool Load(CodesysDocument& doc, const std::string& path, bool direct, std::ostream& err,
              const std::string& device = std::string());
    // Why doc's last load failed, with " at line L, column C" and where (" of the
    // record") when the reason has a place.
    static std::string ReasonOf(const CodesysDocument& doc, const char* where = "");

private:
    std::string m_Path;
    std::wstring m_Folder;
};
