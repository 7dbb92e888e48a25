/*
 * Loads a symbol file into a CTagHandle, keeps a private copy of that file in a working folder,
 * and forwards tag queries to the handle. Copies of a document share one handle through the static
 * m_HandleList, where each entry counts its holders and remembers the copy's path. HandleAdd
 * counts a holder and HandleRemove drops one; the last holder deletes both the handle and the
 * file. LoadFile first releases the current share, then builds, copies and lists a new handle.
 * Save writes the copy as a "size=" record that LoadFromBuffer reads back.
 */
#include "CodesysDocument.h"

#include "CTagHandleCodesys.h"
#include "FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

// Shared by every document in the process and not locked.
std::vector<CodesysDocument::HandleInfo> CodesysDocument::m_HandleList;

namespace {

const wchar_t kGarbagePrefix[] = L"Codesys";

} // namespace

// ---- Construction and copying ----------------------------------------------------------

CodesysDocument::CodesysDocument()
    : m_KeyNumber(0), m_AddressLibrary(nullptr), m_HostIndex(-1), m_SyncStatus(0), m_FileCrc(0),
      m_FileTime(0), m_ArchiveTime(0), m_ArchiveCrc(0), m_AutoSync(0), m_ConfirmSync(0),
      m_Modified(0), m_Handle(nullptr), m_LoadErrorRow(0), m_LoadErrorColumn(0) {}

CodesysDocument::CodesysDocument(CodesysDocument* other) : CodesysDocument() {
    if (!other) return;
    m_GarbageFile = other->m_GarbageFile;
    // The handle gains a holder before this document stores it; the path matters only if the
    // handle was not yet listed.
    if (other->m_Handle) {
        HandleAdd(other->m_Handle, m_GarbageFile);
        m_Handle = other->m_Handle;
    }
    CopyFields(*other);
}

CodesysDocument::CodesysDocument(const CodesysDocument& other)
    : CodesysDocument(const_cast<CodesysDocument*>(&other)) {}

CodesysDocument& CodesysDocument::operator=(const CodesysDocument& other) {
    if (this == &other) return *this;
    m_GarbageFile = other.m_GarbageFile;
    // The other's handle is counted before the own one is released, so that assigning
    // between two holders of one handle never lets it go in between.
    CTagHandle* previous = m_Handle;
    m_Handle = other.m_Handle;
    // Example: with A and B sharing H at count 2, A = B takes the count 2 → 3 → 2.
    if (m_Handle) HandleAdd(m_Handle, m_GarbageFile);
    // If this document was the last holder of a different handle, that handle and its garbage file
    // are deleted here.
    if (previous) HandleRemove(previous);
    CopyFields(other);
    return *this;
}

CodesysDocument::~CodesysDocument() {
    // Dropping this share may delete the handle and its garbage file.
    Clear();
}

void CodesysDocument::CopyFields(const CodesysDocument& o) {
    m_KeyName = o.m_KeyName;
    m_KeyNumber = o.m_KeyNumber;
    m_RootText = o.m_RootText;
    m_RootName = o.m_RootName;
    m_AddressLibrary = o.m_AddressLibrary;
    m_SourceFile = o.m_SourceFile;
    m_SyncText = o.m_SyncText;
    m_HostIndex = o.m_HostIndex;
    m_SyncStatus = o.m_SyncStatus;
    m_FileCrc = o.m_FileCrc;
    m_FileTime = o.m_FileTime;
    m_ProjectFile = o.m_ProjectFile;
    m_DeviceGuid = o.m_DeviceGuid;
    m_DeviceName = o.m_DeviceName;
    m_ArchiveTime = o.m_ArchiveTime;
    m_ArchiveCrc = o.m_ArchiveCrc;
    m_AutoSync = o.m_AutoSync;
    m_ConfirmSync = o.m_ConfirmSync;
    m_Modified = o.m_Modified;
    m_LoadError = o.m_LoadError;
    m_LoadErrorRow = o.m_LoadErrorRow;
    m_LoadErrorColumn = o.m_LoadErrorColumn;
    m_LoadReport = o.m_LoadReport;
    m_ImportReport = o.m_ImportReport;
}

int CodesysDocument::Failed(const std::string& reason, int row, int column) {
    // On bad_alloc the reason is dropped so that Failed never throws; row and column are still
    // recorded.
    try {
        m_LoadError = reason;
    } catch (const std::bad_alloc&) {
        m_LoadError.clear();
    }
    m_LoadErrorRow = row;
    m_LoadErrorColumn = column;
    return 0;
}

void CodesysDocument::Clear() {
    if (m_Handle) {
        HandleRemove(m_Handle);
        m_Handle = nullptr;
    }
    // m_KeyName, m_KeyNumber, m_RootText, m_RootName, m_SyncText, m_AddressLibrary, m_Modified and
    // m_ImportReport are kept.
    m_GarbageFile.clear();
    m_LoadError.clear();
    m_LoadErrorRow = m_LoadErrorColumn = 0;
    m_LoadReport.Clear();
    InitAutoSyncSettings();
}

void CodesysDocument::InitAutoSyncSettings() {
    m_ProjectFile.clear();
    m_DeviceGuid.clear();
    m_DeviceName.clear();
    m_SourceFile.clear();
    m_ArchiveTime = 0;
    m_ArchiveCrc = 0;
    m_AutoSync = 0;
    m_ConfirmSync = 0;
    m_FileCrc = 0;
    m_FileTime = 0;
    m_SyncStatus = 0;
    m_HostIndex = -1;
}

// ---- Handle sharing --------------------------------------------------------------------

void CodesysDocument::HandleAdd(CTagHandle* h, std::wstring& path) {
    if (!h) return;
    // A listed handle only gains a holder (count 1 becomes 2), and path is not stored again.
    for (HandleInfo& e : m_HandleList)
        if (e.Handle == h) {
            ++e.RefCount;
            return;
        }
    m_HandleList.push_back(HandleInfo{1, h, path});
}

void CodesysDocument::HandleRemove(CTagHandle* h) {
    auto it = std::find_if(m_HandleList.begin(), m_HandleList.end(),
                           [h](const HandleInfo& e) { return e.Handle == h; });
    if (it == m_HandleList.end()) return;
    // With count 2 or more only the count drops, e.g. 3 to 2; the handle and file stay for the
    // other holders.
    if (it->RefCount >= 2) {
        --it->RefCount;
        return;
    }
    // The last holder deletes the recorded file if it exists, then the handle, then the entry.
    if (!it->Path.empty() && FileSystem::Exists(it->Path)) FileSystem::RemoveFile(it->Path);
    delete it->Handle;
    m_HandleList.erase(it);
}

// ---- Loading and saving ----------------------------------------------------------------

int CodesysDocument::LoadFile(std::wstring path, std::wstring garbageDir, int directAddress) {
    // Checked first, so without a folder the document keeps its handle and file.
    if (garbageDir.empty()) return Failed("no working folder to copy the file into");
    m_GarbageFile.clear();
    m_LoadReport.Clear();
    // Clears the former reason, row and column, so a success leaves them empty.
    Failed("");
    // Released before loading, so a failed load leaves the document empty rather than with its old
    // handle.
    if (m_Handle) {
        HandleRemove(m_Handle);
        m_Handle = nullptr;
    }
    // unique_ptr deletes the new handle on each failure return until it is listed.
    std::unique_ptr<CTagHandleCodesys> handle(new (std::nothrow) CTagHandleCodesys);
    if (!handle) return Failed("out of memory");
    if (handle->LoadXml(path.c_str(), directAddress != 0 ? 1 : 0) != 1) {
        const char* why = handle->GetLoadError();
        // A null or empty loader reason gets a generic text, still with the loader's row and
        // column.
        return Failed(why && *why ? why : "the symbol configuration could not be loaded",
                      handle->GetLoadErrorRow(), handle->GetLoadErrorColumn());
    }
    // On failure SaveToGarbage has emptied m_GarbageFile and removed any partial copy.
    if (SaveToGarbage(path, garbageDir) != 1)
        return Failed("cannot copy the file into the working folder");
    LoadReport report;
    // Both steps can need memory; the handle stays owned by unique_ptr if either throws, and the
    // unlisted copy is removed.
    try {
        report = handle->GetLoadReport();
        HandleAdd(handle.get(), m_GarbageFile);
    } catch (const std::bad_alloc&) {
        FileSystem::RemoveFile(m_GarbageFile);
        m_GarbageFile.clear();
        return Failed("out of memory");
    }
    // Ownership passes to m_HandleList; this document is the one holder that HandleAdd counted.
    m_Handle = handle.release();
    m_LoadReport = std::move(report);
    const wchar_t* root = m_Handle->GetNameText(nullptr, 0, nullptr, nullptr, 0);
    m_RootName = root ? root : L"";

    std::uint32_t crc = 0;
    // If the copy's CRC cannot be taken, the load still returns 1, and m_FileCrc, m_SourceFile and
    // m_FileTime keep their earlier values.
    if (!FileSystem::FileCrc32(m_GarbageFile, &crc)) return 1;
    m_FileCrc = crc;
    m_SourceFile = path;
    FileTime64 time = 0;
    if (FileSystem::LastWriteTime(path, &time)) m_FileTime = time;
    return 1;
}

int CodesysDocument::LoadFromBuffer(char** cursor, int length, std::wstring garbageDir,
                                    int directAddress) {
    if (garbageDir.empty()) return Failed("no working folder to write the record into");
    if (!cursor || !*cursor || length < 0) return Failed("no record (null or negative length)");
    // The record becomes a file of its own so that LoadFile can treat it like any other source.
    std::wstring file = FileSystem::CreateUniqueFile(garbageDir, kGarbagePrefix);
    if (file.empty()) return Failed("cannot make a file in the working folder");
    if (!FileSystem::WriteFile(file, *cursor, size_t(length))) {
        FileSystem::RemoveFile(file);
        return Failed("cannot write the record into the working folder");
    }
    *cursor += length + 2;
    return LoadFile(file, garbageDir, directAddress);
}

int CodesysDocument::LoadFromBuffer(char** cursor, int length, const char* end,
                                    std::wstring garbageDir, int directAddress) {
    // With *cursor <= end checked first, the difference is never negative; e.g. with 100 bytes
    // left, length 100 is accepted and 101 refused.
    if (!cursor || !*cursor || !end || length < 0 || *cursor > end ||
        size_t(end - *cursor) < size_t(length))
        return Failed("the record runs past the end of the buffer");
    return LoadFromBuffer(cursor, length, garbageDir, directAddress);
}

int CodesysDocument::Save(void* file, char* prefix) {
    FILE* out = static_cast<FILE*>(file);
    // A null file or an unreadable copy writes nothing; the result is 1 either way.
    if (!out) return 1;
    // The header holds the length, so the content is read whole first (an int length).
    std::string data;
    // The INT32_MAX cap keeps the size within int for the %d below.
    if (!FileSystem::ReadFile(m_GarbageFile, &data, INT32_MAX)) return 1;
    // Example: prefix "T." and a 5-byte copy give "T.size=5\r\n", the 5 bytes, then "\r\n".
    if (prefix)
        std::fprintf(out, "%ssize=%d", prefix, int(data.size()));
    else
        std::fprintf(out, "size=%d", int(data.size()));
    std::fwrite("\r\n", 1, 2, out);
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), out);
    std::fwrite("\r\n", 1, 2, out);
    return 1;
}

int CodesysDocument::SaveToGarbage(std::wstring source, std::wstring garbageDir) {
    m_GarbageFile = SaveToGarbage2(source, garbageDir);
    return m_GarbageFile.empty() ? 0 : 1;
}

std::wstring CodesysDocument::SaveToGarbage2(std::wstring source, std::wstring garbageDir) {
    if (garbageDir.empty()) return std::wstring();
    std::wstring file = FileSystem::CreateUniqueFile(garbageDir, kGarbagePrefix);
    if (file.empty()) return file;
    // A failed copy removes the new file, so none stays in the folder.
    if (!FileSystem::CopyFile(source, file)) {
        FileSystem::RemoveFile(file);
        return std::wstring();
    }
    return file;
}

// ---- State -----------------------------------------------------------------------------

void CodesysDocument::SetRootText(const wchar_t* text) {
    if (!text) {
        // Null empties only m_RootText; the handle's root keeps its text.
        m_RootText.clear();
        return;
    }
    m_RootText = text;
    if (m_Handle) m_Handle->SetText(text, nullptr);
}

// ---- Forwarded queries -----------------------------------------------------------------

CTagNode* CodesysDocument::ConfirmType(const char* tag, unsigned char& length,
                                       unsigned char& format) {
    // The 8-bit forms pass a leading 0 to the handle; every forwarder returns null, 0 or 32 when
    // no handle is loaded.
    return m_Handle ? m_Handle->ConfirmType(0, tag, length, format) : nullptr;
}

CTagNode* CodesysDocument::ConfirmType(const wchar_t* tag, unsigned char& length,
                                       unsigned char& format) {
    return m_Handle ? m_Handle->ConfirmType(tag, length, format) : nullptr;
}

int CodesysDocument::GetBaseType(CTagNode* node) {
    // A static query: m_Handle only decides whether it runs, and only the node is passed.
    return m_Handle ? CTagHandle::GetBaseType(node) : 32;
}

int CodesysDocument::GetDimension(CTagNode* node) {
    return m_Handle ? CTagHandle::GetDimension(node, nullptr, nullptr, nullptr) : 0;
}

unsigned CodesysDocument::GetNodeSize(CTagNode* node) {
    return m_Handle ? CTagHandle::GetNodeSize(node) : 0;
}

int CodesysDocument::GetTypeIndex(CTagNode* node) {
    return m_Handle ? m_Handle->GetTypeIndex(node) : 0;
}

const char* CodesysDocument::GetTagOffsetAddress(int utf8, const char* tag, int shift, int level,
                                                 int* result, char* out, int room) {
    return m_Handle ? m_Handle->GetTagOffsetAddress(utf8, tag, shift, level, result, out, room)
                    : nullptr;
}

const wchar_t* CodesysDocument::GetTagOffsetAddress(const wchar_t* tag, int shift, int level,
                                                    int* result, wchar_t* out, int room) {
    return m_Handle ? m_Handle->GetTagOffsetAddress(tag, shift, level, result, out, room) : nullptr;
}

CTagNode* CodesysDocument::LookupTagAddress(const char* tag, int* nameLen, int* bit, int setDims) {
    return m_Handle ? m_Handle->LookupTagAddress(0, tag, nameLen, bit, setDims) : nullptr;
}

CTagNode* CodesysDocument::LookupTagAddress(const wchar_t* tag, int* nameLen, int* bit,
                                            int setDims) {
    return m_Handle ? m_Handle->LookupTagAddress(tag, nameLen, bit, setDims) : nullptr;
}

CTagNode* CodesysDocument::ValidateTagAddress(const char* tag, unsigned char format,
                                              int checkDateTime, int* bit) {
    return m_Handle ? m_Handle->ValidateTagAddress(0, tag, format, checkDateTime, bit) : nullptr;
}

CTagNode* CodesysDocument::ValidateTagAddress(const wchar_t* tag, unsigned char format,
                                              int checkDateTime, int* bit) {
    return m_Handle ? m_Handle->ValidateTagAddress(tag, format, checkDateTime, bit) : nullptr;
}

const char* CodesysDocument::ResolveAddress(CTagNode* node, char* out, int room, int* outLen,
                                            void* info) {
    // info must be a CTagDefinition::OffsetInfo or null, as it is cast without a check.
    return m_Handle ? m_Handle->ResolveAddress(node, out, room, outLen,
                                               static_cast<CTagDefinition::OffsetInfo*>(info))
                    : nullptr;
}
