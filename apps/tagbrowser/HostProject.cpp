/*
 * Saves and reads the host's project text. Save writes a magic line and then each registry
 * document through WriteDocument: a kind line, its non-empty fields as percent-encoded key=value
 * lines, and a record from the document's own Save when it has a source. ReadBuffer walks the same
 * text line by line into a Content of fresh documents, hands each "size=" record to the document's
 * loader, and empties the Content on any error. Read only adds file access around ReadBuffer.
 * Apply is the separate step that moves a read Content into the registries, so a broken file never
 * reaches the documents in use.
 */
#include "HostProject.h"

#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "ReplacingFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The first line of every project. ReadBuffer rejects a text whose first line, after a trailing CR
// is dropped, differs from it.
const char kMagic[] = "TagBrowserProject 1";

// The host's fields of a document, by name.
struct Field {
    // Key written before '=' and matched exactly on reading.
    const char* Name;
    // Member pointer to a text field, or null when the entry is a number; each kFields entry sets
    // exactly one of Text and Number.
    std::wstring CodesysDocument::*Text;
    int CodesysDocument::*Number;
};
// Save writes the key=value lines in this order. The reader accepts them in any order, but a key
// not listed here fails the read.
const Field kFields[] = {
    {"KeyName", &CodesysDocument::m_KeyName, nullptr},
    {"KeyNumber", nullptr, &CodesysDocument::m_KeyNumber},
    {"RootText", &CodesysDocument::m_RootText, nullptr},
    {"ProjectFile", &CodesysDocument::m_ProjectFile, nullptr},
    {"DeviceGuid", &CodesysDocument::m_DeviceGuid, nullptr},
    {"DeviceName", &CodesysDocument::m_DeviceName, nullptr},
    {"AutoSync", nullptr, &CodesysDocument::m_AutoSync},
    {"ConfirmSync", nullptr, &CodesysDocument::m_ConfirmSync},
    {"SyncStatus", nullptr, &CodesysDocument::m_SyncStatus},
    {"SyncText", &CodesysDocument::m_SyncText, nullptr},
};

// Percent-encoding turns '=', CR, LF and every other byte that is not unreserved into %XX, so a
// value can never break the line format; Decode undoes it.
QByteArray Encode(const std::wstring& text) {
    return QString::fromStdWString(text).toUtf8().toPercentEncoding();
}

// QString::fromUtf8 replaces invalid UTF-8 sequences rather than rejecting them, so a damaged
// value still decodes.
std::wstring Decode(const QByteArray& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text)).toStdWString();
}

// Writes one document: its kind line, its fields and its record. False when the document
// holds a source whose record could not be written.
bool WriteDocument(FILE* file, const char* kind, CodesysDocument& doc) {
    std::fprintf(file, "document %s\r\n", kind);
    // Zero numbers and empty texts are not written, so on reading they keep whatever a fresh
    // CodesysDocument holds.
    for (const Field& f : kFields) {
        if (f.Text && !(doc.*f.Text).empty())
            std::fprintf(file, "%s=%s\r\n", f.Name, Encode(doc.*f.Text).constData());
        else if (f.Number && doc.*f.Number)
            std::fprintf(file, "%s=%d\r\n", f.Name, doc.*f.Number);
    }
    // A document with no source ends after its fields, without a record, and still counts as
    // written.
    if (doc.IsEmpty(0)) return true;
    // Position taken before Save, so a Save that added no bytes can be told apart from one that
    // wrote a record.
    long before = std::ftell(file);
    doc.Save(file, nullptr);
    // Save writes nothing when the private copy cannot be read: the project would lose
    // the source without a word.
    return std::ftell(file) > before;
}

} // namespace

HostProject::Content::Content() = default;
HostProject::Content::~Content() = default;

// Writes the codesys document, then the import document, then each tag table in list order; the
// first failure stops any further document from being written.
bool HostProject::Save(const std::string& path, std::string& error) {
    ReplacingFile file; // a failure leaves the project file as it was
    if (!file.Open(path, error)) {
        error = "cannot create a file beside " + path + ": " + error;
        return false;
    }
    std::fprintf(file.File(), "%s\r\n", kMagic);
    bool ok = WriteDocument(file.File(), "codesys", *GetCodesysDoc()) &&
              WriteDocument(file.File(), "import", *GetCodesysDoc2());
    // Null entries in the tag-table list are skipped. Once ok is false, the && keeps WriteDocument
    // from being called again.
    for (CodesysDocument* doc : *GetKEZTagDocList())
        ok = ok && (!doc || WriteDocument(file.File(), "keztag", *doc));
    // Commit is reached only when every document was written, so a failed write is never committed
    // over the project file.
    if (!ok) {
        error = "a document's source could not be written to " + path;
        return false;
    }
    if (!file.Commit(error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool HostProject::Read(const std::string& path, const std::wstring& garbageDir, Content& content,
                       std::string& error) {
    // Content is emptied before anything else, so it is empty on every failure, including a
    // failure to open the file.
    content.Codesys.reset();
    content.Imported.reset();
    content.Tables.clear();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": " + file.errorString().toStdString();
        return false;
    }
    // The whole file is read at once; ReadBuffer works only on memory.
    QByteArray bytes = file.readAll();
    if (!ReadBuffer(bytes.constData(), static_cast<size_t>(bytes.size()), garbageDir, content,
                    error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool HostProject::ReadBuffer(const char* bytes, size_t size, const std::wstring& garbageDir,
                             Content& content, std::string& error) {
    content.Codesys.reset();
    content.Imported.reset();
    content.Tables.clear();
    // The QByteArray copy below takes an int length, so a null pointer or more than INT_MAX bytes
    // is refused.
    if (!bytes || size > size_t(INT_MAX)) {
        error = "no project data";
        return false;
    }
    // A private mutable copy, so cursor can be a char* that LoadFromBuffer advances through the
    // data.
    QByteArray data(bytes, static_cast<int>(size));
    char* cursor = data.data();
    char* end = data.data() + data.size();
    // Yields the next line without its LF and one trailing CR. A last line with no LF counts as no
    // line, so every line, including the last, must end in a newline.
    auto nextLine = [&](QByteArray& line) {
        char* eol = static_cast<char*>(std::memchr(cursor, '\n', end - cursor));
        if (!eol) return false;
        line = QByteArray(cursor, int(eol - cursor));
        if (line.endsWith('\r')) line.chop(1);
        cursor = eol + 1;
        return true;
    };
    // Every error path empties content, so a caller never sees half a project.
    auto fail = [&](const std::string& why) {
        content.Codesys.reset();
        content.Imported.reset();
        content.Tables.clear();
        error = why;
        return false;
    };
    QByteArray line;
    if (!nextLine(line) || line != kMagic) return fail("not a tag browser project");
    CodesysDocument* doc = nullptr;
    // Passed to LoadFromBuffer for the current document; it is 1 only for tag tables.
    int direct = 0;
    while (cursor < end) {
        if (!nextLine(line)) return fail("the file ends inside a line");
        // A kind line starts a new document, and the field and size lines after it go to that
        // document until the next kind line.
        if (line.startsWith("document ")) {
            QByteArray kind = line.mid(9);
            auto fresh = std::make_unique<CodesysDocument>();
            doc = fresh.get();
            direct = 0;
            // A second codesys or import document falls through to the error, so each appears at
            // most once; keztag may repeat.
            if (kind == "codesys" && !content.Codesys) {
                content.Codesys = std::move(fresh);
            } else if (kind == "import" && !content.Imported) {
                content.Imported = std::move(fresh);
            } else if (kind == "keztag") {
                direct = 1; // tag tables resolve to PLC direct addresses
                content.Tables.push_back(std::move(fresh));
            } else {
                return fail("unexpected document line \"" + line.toStdString() + "\"");
            }
            continue;
        }
        // Field and size lines before the first kind line have no document to go to.
        if (!doc) return fail("a line outside a document");
        if (line.startsWith("size=")) {
            bool number = false;
            int size = line.mid(5).toInt(&number);
            // Example: with 10 bytes left after the size line, size=8 passes only if bytes 8 and 9
            // are CR LF, while size=9 fails the next check because 9 > 10 - 2.
            if (!number || size < 0 || size > end - cursor)
                return fail("a record's size does not fit the file");
            if (size > end - cursor - 2 || std::memcmp(cursor + size, "\r\n", 2) != 0)
                return fail("a record does not end where its size says");
            // LoadFromBuffer gets the cursor by address and reads the record itself. The checks
            // above keep it from being handed a size past end, and the loop then reads on from
            // wherever it leaves the cursor.
            if (doc->LoadFromBuffer(&cursor, size, end, garbageDir, direct) != 1)
                return fail("a document's source does not load");
            continue;
        }
        // eq must be above 0, so a line without '=' or one starting with '=' matches no key.
        int eq = line.indexOf('=');
        const Field* field = nullptr;
        for (const Field& f : kFields)
            if (eq > 0 && line.left(eq) == f.Name) field = &f;
        if (!field) return fail("unknown line \"" + line.left(60).toStdString() + "\"");
        // A number that does not parse stores 0, which is toInt's result on failure.
        if (field->Text)
            doc->*field->Text = Decode(line.mid(eq + 1));
        else
            doc->*field->Number = line.mid(eq + 1).toInt();
    }
    return true;
}

// Clears the registries, copies the codesys and import documents in by assignment, and hands each
// table to the tag-table list as a raw pointer it now owns. Content is empty afterwards, so a
// second Apply with the same content adds no tables.
void HostProject::Apply(Content& content) {
    Clear();
    if (content.Codesys) *GetCodesysDoc() = *content.Codesys;
    if (content.Imported) *GetCodesysDoc2() = *content.Imported;
    for (auto& table : content.Tables) {
        table->SetRootText(table->m_RootText.c_str());
        GetKEZTagDocList()->push_back(table.release());
    }
    content.Tables.clear();
    content.Codesys.reset();
    content.Imported.reset();
}

void HostProject::Clear() {
    GetCodesysDoc()->Clear();
    GetCodesysDoc2()->Clear();
    KezTagClearAll();
}
