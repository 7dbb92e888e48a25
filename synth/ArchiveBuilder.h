#pragma once

// Writes 7z archives with libarchive's writer, including entries no honest
// archiver makes (names with "..", absolute names, links out of the folder).
//
//     testsupport::Write7z(path, {{"Project.json", json},
//                                 {"app/symbols.xml", xml},
//                                 testsupport::ArchiveEntry::Link("out", "../..")});

#include <string>
#include <vector>

namespace testsupport {

struct ArchiveEntry {
    enum Kind { File, Folder, Symlink, Hardlink };
    std::string name; // stored as given
    std::string data; // a file's content
    Kind kind = File;
    std::string target; // a link's target

    ArchiveEntry(std::string n, std::string d = std::string()) : name(n), data(d) {}
    static ArchiveEntry Dir(const std::string& n) { return Make(n, Folder, ""); }
    static ArchiveEntry Link(const std::string& n, const std::string& t) {
        return Make(n, Symlink, t);
    }
    static ArchiveEntry HardLink(const std::string& n, const std::string& t) {
        return Make(n, Hardlink, t);
    }

private:
    static ArchiveEntry Make(const std::string& n, Kind k, const std::string& t) {
        ArchiveEntry e(n);
        e.kind = k;
        e.target = t;
        return e;
    }
};

// Writes entries in order as a 7z archive (LZMA2) at path. False, with a reason in
// error when given, when the writer refuses.
bool Write7z(const std::string& path, const std::vector<ArchiveEntry>& entries,
             std::string* error = nullptr);

// A fresh folder under the build's temporary folder, removed with its content when the
// object goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace testsupport
