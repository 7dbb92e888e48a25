#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CodesysDocument;

// The demo host's own project file: the module's documents (the CODESYS document, the
// imported-tag document and every tag table) as document records, each after a
// "document <kind>" line and the host's "key=value" lines (percent-encoded UTF-8):
//
//   TagBrowserProject 1
//   document codesys
//   ProjectFile=…
//   size=N
//   <N bytes of the symbol file>
//   document keztag
//   RootText=Line1
//   size=M
//   …
//
// Lines end in CR LF. A document without a loaded source has no record.
class HostProject {
public:
    // Writes the registries' documents to path (through a temporary file renamed over it,
    // so a failure leaves the old file). False with a reason in error.
    static bool Save(const std::string& path, std::string& error);

    // What a project file holds, read into documents of their own.
    struct Content {
        std::unique_ptr<CodesysDocument> Codesys;
        std::unique_ptr<CodesysDocument> Imported;
        std::vector<std::unique_ptr<CodesysDocument>> Tables;
        Content();
        ~Content();
    };
    // Reads path into content, copying the sources into garbageDir; the registries are not
    // touched. False with a reason in error for a file that cannot be read, is not a
    // project file or holds a broken record (content is then empty).
    static bool Read(const std::string& path, const std::wstring& garbageDir, Content& content,
                     std::string& error);
    // The same for size bytes of project text in memory.
    static bool ReadBuffer(const char* data, size_t size, const std::wstring& garbageDir,
                           Content& content, std::string& error);
    // Makes content the registries' documents (the tables move into the tag-table list).
    // Nothing may show the old documents any more.
    static void Apply(Content& content);
    // Empties the registries (a new project).
    static void Clear();
};
