#pragma once

#include "CTagDefinition.h"
#include "CTagHandle.h"
#include "LoadReport.h"
#include "TagSymbolsExport.h"

#include <cstdint>
#include <string>
#include <vector>

struct VZ_DEVICE; // one controller of a project archive (the archive import's header)

// Last-write time in 100 ns units since 1601-01-01 UTC.
typedef std::uint64_t FileTime64;

// One loaded tag source as the host sees it: a tag handle shared (reference counted)
// with every copy of the document, a private copy of the loaded file in the host
// project's garbage folder, the fingerprints by which the host notices a changed source,
// and fields that only the host fills. Tag queries are forwarded to the handle.
// Results: 1 success, 0 failure; forwarded queries give the neutral value (null, 0, 32)
// when the document is empty. Nothing throws.
// Threads: nothing is locked, so a document and its handle are used by one thread at a
// time. The views load on a worker thread (RunBusyOperation: LoadFile, the project-archive
// loads) after their tree window let go of the document's nodes; meanwhile the GUI thread
// keeps painting but calls nothing on that document (input is blocked and the views'
// command-state refresh pauses while the busy indicator is up) until the load returns.
class TAGSYMBOLS_EXPORT CodesysDocument {
public:
    // One distinct handle held by documents.
    struct HandleInfo {
        int RefCount;       // documents holding the handle
        CTagHandle* Handle; // owned by the list
        std::wstring Path;  // garbage file deleted together with the handle
    };

    // Empty document: texts empty, numbers and times 0, m_HostIndex -1, no handle.
    CodesysDocument();
    // Copy of every field of other, sharing its handle (an empty document for null).
    explicit CodesysDocument(CodesysDocument* other);
    CodesysDocument(const CodesysDocument& other);
    // Takes other's handle (releasing its own) and every field; self-assignment no-op.
    CodesysDocument& operator=(const CodesysDocument& other);
    ~CodesysDocument(); // as Clear()

    // Releases the handle, empties m_GarbageFile, InitAutoSyncSettings().
    void Clear();
    // Empties the source and archive fingerprints and sync settings; m_HostIndex -1.
    void InitAutoSyncSettings();

    // ---- Loading and saving ------------------------------------------------------
    // Loads a CODESYS symbol file (any extension) into a new handle, copies it into
    // garbageDir and takes its fingerprints. 0 for an empty garbageDir (document
    // unchanged) or when loading or copying fails (document empty: the former handle is
    // released as soon as loading starts).
    int LoadFile(std::wstring path, std::wstring garbageDir, int directAddress);
    // Loads the length record bytes at *cursor (the content after the "size=" line that
    // Save wrote) through a file in garbageDir, then advances *cursor by length + 2. 0
    // with the cursor unmoved and no file written for an empty garbageDir, a null cursor,
    // a negative length or a file that cannot be made; 0 from LoadFile with the cursor
    // advanced.
    int LoadFromBuffer(char** cursor, int length, std::wstring garbageDir, int directAddress);
    // LoadFromBuffer that refuses a length running past end (the host buffer's end):
    // 0 with the cursor unmoved and no file written.
    int LoadFromBuffer(char** cursor, int length, const char* end, std::wstring garbageDir,
                       int directAddress);
    // Writes "<prefix>size=N\r\n", the N bytes of the garbage copy and "\r\n" at the
    // current position of file (a FILE* opened in binary mode). Nothing is written when
    // the copy cannot be read or file is null. Returns 1.
    int Save(void* file, char* prefix);
    // Copies source to a new exclusively created "CodXXXX.tmp" in garbageDir, which
    // becomes m_GarbageFile. 0 for an empty garbageDir, or when the copy fails
    // (m_GarbageFile emptied; no file left behind).
    int SaveToGarbage(std::wstring source, std::wstring garbageDir);
    // The same copy without a document: the new file's path, empty on failure.
    static std::wstring SaveToGarbage2(std::wstring source, std::wstring garbageDir);
    std::wstring GetGarbageFile() const { return m_GarbageFile; }
    // Replaces m_GarbageFile (the handle list keeps the path it was given).
    void SetGarbageFile(std::wstring path) { m_GarbageFile = path; }

    // ---- Project archive import (defined with the archive import) ----------------
    // Unpacks the archive beside projectFile into a new temporary folder (its path into
    // tempDir, room 260) and reads its devices; 1 on success.
    int ParseVZProjectFile(std::wstring projectFile, void* parent, wchar_t* tempDir,
                           std::vector<VZ_DEVICE>& devices, int showErrors);
    // Loads the device's symbol file from tempDir, records project and device, removes
    // tempDir; 1 on success.
    int LoadXMLFromVZProject(std::wstring projectFile, std::wstring garbageDir, wchar_t* tempDir,
                             void* parent, VZ_DEVICE device);
    // The whole import with the device choice; 1 when the document was loaded.
    int LoadVZProjectFile(std::wstring projectFile, std::wstring garbageDir, void* parent);

    // ---- Why a load failed, what it left out ---------------------------------------
    // Why the last load or project import of this document failed, one line of English
    // (UTF-8): the loader's reason, or the import's (no archive, a refused archive entry,
    // no usable index, the index version declined). "" after a success, before any load,
    // after Clear() and when the user chose no device.
    const std::string& GetLoadError() const { return m_LoadError; }
    // Line and column (from 1) in the symbol file the reason points at; 0 when it has none.
    int GetLoadErrorRow() const { return m_LoadErrorRow; }
    int GetLoadErrorColumn() const { return m_LoadErrorColumn; }
    // What the loaded source left out: the loader's report and, after a project import,
    // the controllers of the archive's index that cannot be used. Empty for an empty
    // document.
    const LoadReport& GetLoadReport() const { return m_LoadReport; }

    // ---- State --------------------------------------------------------------------
    int IsEmpty(int) const { return m_Handle ? 0 : 1; } // the argument is not used
    int IsModified() const { return m_Modified; }
    void SetModifiedFlag(int modified) { m_Modified = modified; }
    CTagHandle* GetTagHandle() const { return m_Handle; } // null when empty
    // m_RootText = text and the handle's root renamed; null only empties m_RootText.
    void SetRootText(const wchar_t* text);

    // ---- Forwarded tag queries (8-bit texts in code page 0) ----------------------
    CTagNode* ConfirmType(const char* tag, unsigned char& length, unsigned char& format);
    CTagNode* ConfirmType(const wchar_t* tag, unsigned char& length, unsigned char& format);
    int GetBaseType(CTagNode* node);      // 32 when empty
    int GetDimension(CTagNode* node);     // 0 when empty
    unsigned GetNodeSize(CTagNode* node); // 0 when empty
    int GetTypeIndex(CTagNode* node);     // 0 when empty
    const char* GetTagOffsetAddress(int utf8, const char* tag, int shift, int level, int* result,
                                    char* out, int room);
    const wchar_t* GetTagOffsetAddress(const wchar_t* tag, int shift, int level, int* result,
                                       wchar_t* out, int room);
    CTagNode* LookupTagAddress(const char* tag, int* nameLen, int* bit, int setDims);
    CTagNode* LookupTagAddress(const wchar_t* tag, int* nameLen, int* bit, int setDims);
    CTagNode* ValidateTagAddress(const char* tag, unsigned char format, int checkDateTime,
                                 int* bit);
    CTagNode* ValidateTagAddress(const wchar_t* tag, unsigned char format, int checkDateTime,
                                 int* bit);
    // info is a CTagDefinition::OffsetInfo* (or null).
    const char* ResolveAddress(CTagNode* node, char* out, int room, int* outLen, void* info);

    // The handle list (read-only view, for inspection).
    static const std::vector<HandleInfo>& GetHandleList() { return m_HandleList; }

    // ---- Fields (declaration order; the host reads and fills them directly) -------
    std::wstring m_KeyName;     // with m_KeyNumber: the key in the tag-table list
    int m_KeyNumber;            //
    std::wstring m_RootText;    // given by SetRootText or the host
    std::wstring m_RootName;    // root name of the loaded handle
    void* m_AddressLibrary;     // dlopen handle of the address library (host-filled; null:
                                // the host program itself)
    std::wstring m_SourceFile;  // file last loaded by LoadFile
    std::wstring m_SyncText;    // host note shown after the sync status
    int m_HostIndex;            // host-owned, -1 at start
    int m_SyncStatus;           // host-filled sync status
    std::uint32_t m_FileCrc;    // CRC-32 of the loaded file
    FileTime64 m_FileTime;      // last-write time of m_SourceFile at load
    std::wstring m_ProjectFile; // project file of an archive import
    std::wstring m_DeviceGuid;
    std::wstring m_DeviceName;
    FileTime64 m_ArchiveTime;   // last-write time of the project's .tgs at import
    std::uint32_t m_ArchiveCrc; // CRC-32 of the symbol file taken from the archive
    int m_AutoSync;             // automatic synchronisation enabled
    int m_ConfirmSync;          // ask before synchronising
    std::wstring m_GarbageFile; // the private copy
    int m_Modified;
    CTagHandle* m_Handle; // shared through m_HandleList; null when empty

protected:
    // Counts one more holder of h (path ignored when h is known) or enters {1, h, path}.
    static void HandleAdd(CTagHandle* h, std::wstring& path);
    // One holder fewer; the last one deletes the garbage file and the handle. Unknown
    // handles are ignored.
    static void HandleRemove(CTagHandle* h);

    static std::vector<HandleInfo> m_HandleList;

private:
    void CopyFields(const CodesysDocument& other); // every field but the handle and garbage
    int Failed(const std::string& reason, int row = 0, int column = 0); // 0, reason kept

    std::string m_LoadError;
    int m_LoadErrorRow;
    int m_LoadErrorColumn;
    LoadReport m_LoadReport;
    LoadReport m_ImportReport; // unusable controllers, from ParseVZProjectFile to the load
};
