#include "CodesysDocument.h"
#include "DocumentTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <sys/stat.h>
#include <zlib.h>

using namespace doctest;

namespace {

// Exposes the handle list operations.
struct PeekDocument : CodesysDocument {
    using CodesysDocument::HandleAdd;
    using CodesysDocument::HandleRemove;
};

// A linear search of the static handle list. A null result means no document holds the handle any
// more.
const CodesysDocument::HandleInfo* EntryOf(const CTagHandle* h) {
    for (const auto& e : CodesysDocument::GetHandleList())
        if (e.Handle == h) return &e;
    return nullptr;
}

// Garbage copies are named Cod, four uppercase hex digits and .tmp, e.g. Cod1A2F.tmp. Any other
// name in the folder fails this match.
bool IsGarbageName(const std::string& name) {
    return std::regex_match(name, std::regex("Cod[0-9A-F]{4}\\.tmp"));
}

// zlib's crc32 is started from crc32(0, nullptr, 0), its initial value, and run over the whole
// content. m_FileCrc must equal this for the loaded file.
std::uint32_t ZlibCrc(const std::string& data) {
    return std::uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()),
                               uInt(data.size())));
}

class DocumentTest : public ::testing::Test {
protected:
    // A fresh folder for each test, so List() sees only the copies that test made.
    ScratchDir garbage;
    std::wstring plant = DataPathW("plant.xml");
    std::wstring pumps = DataPathW("pumps.xml");
};

TEST_F(DocumentTest, NewDocumentIsEmptyWithHostIndexMinusOne) {
    CodesysDocument d;
    EXPECT_EQ(1, d.IsEmpty(0));
    EXPECT_EQ(-1, d.m_HostIndex);
    EXPECT_EQ(nullptr, d.m_AddressLibrary);
    EXPECT_EQ(0u, d.m_FileCrc);
    EXPECT_EQ(0u, d.m_FileTime);
    EXPECT_TRUE(d.m_GarbageFile.empty());
    // Constructing from a null document pointer gives the same start state as default
    // construction.
    CodesysDocument fromNull(static_cast<CodesysDocument*>(nullptr));
    EXPECT_EQ(1, fromNull.IsEmpty(0));
    EXPECT_EQ(-1, fromNull.m_HostIndex);
}

TEST_F(DocumentTest, LoadFileCopiesTheFileAndTakesItsFingerprints) {
    CodesysDocument d;
    ASSERT_EQ(1, d.LoadFile(plant, garbage.PathW(), 0));
    EXPECT_EQ(0, d.IsEmpty(1));
    EXPECT_EQ(plant, d.m_SourceFile);
    ASSERT_EQ(1u, garbage.List().size());
    EXPECT_TRUE(IsGarbageName(garbage.List()[0])) << garbage.List()[0];
    EXPECT_EQ(garbage.PathW() + L"/" + Wide(garbage.List()[0]), d.m_GarbageFile);

    std::string content = ReadAll(DataPath("plant.xml"));
    EXPECT_EQ(content, ReadAll(Narrow(d.m_GarbageFile)));
    EXPECT_EQ(ZlibCrc(content), d.m_FileCrc);
    struct stat st;
    ASSERT_EQ(0, stat(DataPath("plant.xml").c_str(), &st));
    // The expected time is the source's mtime in 100-nanosecond ticks counted from 1601. Seconds
    // are shifted by 11644473600 and scaled by 10^7, and nanoseconds are divided by 100. For
    // example, 0 s and 500 ns give 116444736000000005.
    EXPECT_EQ((std::uint64_t(st.st_mtim.tv_sec) + 11644473600ULL) * 10000000ULL +
                  std::uint64_t(st.st_mtim.tv_nsec) / 100,
              d.m_FileTime);
    struct stat gs;
    ASSERT_EQ(0, stat(Narrow(d.m_GarbageFile).c_str(), &gs));
    // The copy is readable and writable by its owner only.
    EXPECT_EQ(0600u, gs.st_mode & 0777u);

    const CodesysDocument::HandleInfo* e = EntryOf(d.GetTagHandle());
    ASSERT_TRUE(e);
    EXPECT_EQ(1, e->RefCount);
    EXPECT_EQ(d.m_GarbageFile, e->Path);
    EXPECT_EQ(std::wstring(d.GetTagHandle()->GetNameTextRef(nullptr)), d.m_RootName);
    // The handle parsed the copy, and the lookup shows it holds the file's tags.
    EXPECT_TRUE(d.LookupTagAddress("PLC_PRG.counter", nullptr, nullptr, 0));
}

TEST_F(DocumentTest, CopiesShareOneHandleAndTheLastReleaseDeletesTheCopy) {
    // Both release orders run, so it must not matter whether the original or the copy-constructed
    // document lets go first.
    for (bool originalFirst : {true, false}) {
        auto* a = new CodesysDocument;
        ASSERT_EQ(1, a->LoadFile(plant, garbage.PathW(), 0));
        a->m_KeyName = L"table";
        a->m_KeyNumber = 4;
        // Construction from a pointer shares the handle and copies the key and garbage path
        // instead of loading again, which makes the count 2.
        auto* b = new CodesysDocument(a);
        CTagHandle* h = a->GetTagHandle();
        std::string file = Narrow(a->m_GarbageFile);
        EXPECT_EQ(h, b->GetTagHandle());
        EXPECT_EQ(L"table", b->m_KeyName);
        EXPECT_EQ(4, b->m_KeyNumber);
        EXPECT_EQ(a->m_GarbageFile, b->m_GarbageFile);
        ASSERT_TRUE(EntryOf(h));
        EXPECT_EQ(2, EntryOf(h)->RefCount);

        CodesysDocument* first = originalFirst ? a : b;
        CodesysDocument* second = originalFirst ? b : a;
        // Releasing one holder drops the count to 1 but keeps the file, because the other holder
        // still uses it.
        first->Clear();
        EXPECT_EQ(1, first->IsEmpty(0));
        EXPECT_TRUE(first->m_GarbageFile.empty());
        EXPECT_EQ(1, EntryOf(h)->RefCount);
        EXPECT_TRUE(FileSystem::Exists(Wide(file)));
        EXPECT_TRUE(second->LookupTagAddress(L"PLC_PRG.total", nullptr, nullptr, 0));
        delete first;
        delete second; // the destructor releases like Clear
        EXPECT_EQ(nullptr, EntryOf(h));
        EXPECT_FALSE(FileSystem::Exists(Wide(file)));
    }
    // Every last release deleted its copy, so nothing is left after both rounds.
    EXPECT_TRUE(garbage.List().empty());
}

TEST_F(DocumentTest, AssignmentTakesTheOtherHandleAndReleasesItsOwn) {
    CodesysDocument a, b;
    ASSERT_EQ(1, a.LoadFile(plant, garbage.PathW(), 0));
    ASSERT_EQ(1, b.LoadFile(pumps, garbage.PathW(), 1));
    std::wstring aFile = a.m_GarbageFile;
    CTagHandle* bHandle = b.GetTagHandle();
    b.m_SyncText = L"synced";
    // a held its handle alone, so assignment releases it, deleting its copy, and then joins b's
    // handle.
    a = b;
    EXPECT_FALSE(FileSystem::Exists(aFile)); // a held the only reference to its handle
    EXPECT_EQ(bHandle, a.GetTagHandle());
    EXPECT_EQ(2, EntryOf(bHandle)->RefCount);
    EXPECT_EQ(L"synced", a.m_SyncText);
    EXPECT_EQ(b.m_GarbageFile, a.m_GarbageFile);

    a = a; // self-assignment changes nothing
    EXPECT_EQ(2, EntryOf(bHandle)->RefCount);
    a = b; // between two holders of one handle
    EXPECT_EQ(2, EntryOf(bHandle)->RefCount);

    CodesysDocument empty;
    // Assigning an empty document releases a's reference. b still holds the handle, so the file
    // stays.
    a = empty;
    EXPECT_EQ(1, a.IsEmpty(0));
    EXPECT_EQ(1, EntryOf(bHandle)->RefCount);
    EXPECT_TRUE(FileSystem::Exists(b.m_GarbageFile));
}

TEST_F(DocumentTest, FailedLoadsWithAndWithoutAGarbageFolder) {
    CodesysDocument d;
    ASSERT_EQ(1, d.LoadFile(plant, garbage.PathW(), 0));
    CTagHandle* h = d.GetTagHandle();
    std::wstring file = d.m_GarbageFile;

    // No garbage folder: nothing changes.
    EXPECT_EQ(0, d.LoadFile(pumps, L"", 0));
    // Without a garbage folder LoadFile returns 0 before releasing anything.
    EXPECT_EQ(h, d.GetTagHandle());
    EXPECT_EQ(file, d.m_GarbageFile);
    EXPECT_EQ(plant, d.m_SourceFile);

    // A file that does not load: the document is empty and its former copy gone.
    ScratchDir src;
    WriteAll(src.File("bad.xml"), "<Symbolconfiguration><Header>");
    // A failed parse releases the old handle, deleting its copy, and the copy made for the bad
    // file is removed too, so the folder ends empty.
    EXPECT_EQ(0, d.LoadFile(Wide(src.File("bad.xml")), garbage.PathW(), 0));
    EXPECT_EQ(1, d.IsEmpty(0));
    EXPECT_EQ(nullptr, EntryOf(h));
    EXPECT_TRUE(d.m_GarbageFile.empty());
    EXPECT_TRUE(garbage.List().empty());

    // A garbage folder that cannot take the copy: empty, and no handle left over.
    size_t handles = CodesysDocument::GetHandleList().size();
    EXPECT_EQ(0, d.LoadFile(plant, garbage.PathW() + L"/missing", 0));
    EXPECT_EQ(1, d.IsEmpty(0));
    // An unchanged list size shows that a failed copy registers no handle.
    EXPECT_EQ(handles, CodesysDocument::GetHandleList().size());
    EXPECT_EQ(0, d.LoadFile(L"/nonexistent/file.xml", garbage.PathW(), 0));
    EXPECT_TRUE(garbage.List().empty());
}

TEST_F(DocumentTest, ClearAndInitAutoSyncSettingsResetOnlyTheirFields) {
    CodesysDocument d;
    ASSERT_EQ(1, d.LoadFile(plant, garbage.PathW(), 0));
    d.m_KeyName = L"k";
    d.m_KeyNumber = 3;
    d.m_RootText = L"root";
    d.m_SyncText = L"sync";
    d.m_AddressLibrary = &d;
    d.m_Modified = 1;
    d.m_ProjectFile = L"p.project";
    d.m_DeviceGuid = L"guid";
    d.m_DeviceName = L"dev";
    d.m_ArchiveTime = 5;
    d.m_ArchiveCrc = 6;
    d.m_AutoSync = 1;
    d.m_ConfirmSync = 1;
    d.m_SyncStatus = 1;
    d.m_HostIndex = 9;
    std::wstring rootName = d.m_RootName;

    // Resets only the sync settings and leaves the handle and its copy in place.
    d.InitAutoSyncSettings();
    EXPECT_EQ(0, d.IsEmpty(0)); // the handle stays
    EXPECT_FALSE(d.m_GarbageFile.empty());
    d.Clear();
    // Clearing an empty document again must not fail.
    d.Clear(); // on an empty document: nothing more happens
    EXPECT_EQ(1, d.IsEmpty(0));
    for (const std::wstring* s :
         {&d.m_ProjectFile, &d.m_DeviceGuid, &d.m_DeviceName, &d.m_SourceFile, &d.m_GarbageFile})
        EXPECT_TRUE(s->empty());
    EXPECT_EQ(0u, d.m_ArchiveTime);
    EXPECT_EQ(0u, d.m_ArchiveCrc);
    EXPECT_EQ(0, d.m_AutoSync);
    EXPECT_EQ(0, d.m_ConfirmSync);
    EXPECT_EQ(0u, d.m_FileCrc);
    EXPECT_EQ(0u, d.m_FileTime);
    EXPECT_EQ(0, d.m_SyncStatus);
    EXPECT_EQ(-1, d.m_HostIndex);
    // Kept: names, root texts, sync text, library, modified flag.
    EXPECT_EQ(L"k", d.m_KeyName);
    EXPECT_EQ(3, d.m_KeyNumber);
    EXPECT_EQ(L"root", d.m_RootText);
    EXPECT_EQ(rootName, d.m_RootName);
    EXPECT_EQ(L"sync", d.m_SyncText);
    EXPECT_EQ(&d, d.m_AddressLibrary);
    EXPECT_EQ(1, d.IsModified());
}

// SetRootText stores the text and also renames the handle's root node, but only when a handle
// exists.
TEST_F(DocumentTest, SetRootTextRenamesTheRootUnlessNull) {
    CodesysDocument d;
    d.SetRootText(L"before load"); // no handle: only the field
    EXPECT_EQ(L"before load", d.m_RootText);
    ASSERT_EQ(1, d.LoadFile(plant, garbage.PathW(), 0));
    CTagHandle* h = d.GetTagHandle();
    std::wstring root = h->GetNameTextRef(nullptr);
    // A null text empties the field but leaves the root's name as loaded. An empty string, by
    // contrast, renames the root to "".
    d.SetRootText(nullptr);
    EXPECT_TRUE(d.m_RootText.empty());
    EXPECT_EQ(root, h->GetNameTextRef(nullptr));
    d.SetRootText(L"Line 2");
    EXPECT_EQ(L"Line 2", d.m_RootText);
    EXPECT_STREQ(L"Line 2", h->GetNameTextRef(nullptr));
    d.SetRootText(L"");
    EXPECT_STREQ(L"", h->GetNameTextRef(nullptr));
}

TEST_F(DocumentTest, ForwardedQueriesGiveNeutralValuesWithoutAHandle) {
    CodesysDocument d;
    unsigned char len = 0, fmt = 0;
    int result = 0;
    char out8[32];
    wchar_t outW[32];
    EXPECT_EQ(nullptr, d.ConfirmType("a", len, fmt));
    EXPECT_EQ(nullptr, d.ConfirmType(L"a", len, fmt));
    // Without a handle each query returns a fixed neutral value instead of dereferencing anything.
    EXPECT_EQ(32, d.GetBaseType(nullptr));
    EXPECT_EQ(0, d.GetDimension(nullptr));
    EXPECT_EQ(0u, d.GetNodeSize(nullptr));
    EXPECT_EQ(0, d.GetTypeIndex(nullptr));
    EXPECT_EQ(nullptr, d.GetTagOffsetAddress(0, "a", 1, 0, &result, out8, 31));
    EXPECT_EQ(nullptr, d.GetTagOffsetAddress(L"a", 1, 0, &result, outW, 31));
    EXPECT_EQ(nullptr, d.LookupTagAddress("a", nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, d.LookupTagAddress(L"a", nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, d.ValidateTagAddress("a", 0, 0, nullptr));
    EXPECT_EQ(nullptr, d.ValidateTagAddress(L"a", 0, 0, nullptr));
    EXPECT_EQ(nullptr, d.ResolveAddress(nullptr, out8, 31, nullptr, nullptr));
}

TEST_F(DocumentTest, ForwardedQueriesAnswerFromTheHandle) {
    CodesysDocument d;
    // This test and the host record tests load with a third argument of 1, which makes
    // ResolveAddress give a D-style address rather than the symbolic name.
    ASSERT_EQ(1, d.LoadFile(plant, garbage.PathW(), 1));
    int bit = -1;
    // A trailing .3 on a Word is taken as bit 3, and the Word node itself is returned.
    CTagNode* n = d.LookupTagAddress("PLC_PRG.counter.3", nullptr, &bit, 1);
    ASSERT_TRUE(n);
    EXPECT_EQ(3, bit);
    EXPECT_EQ(TAG_WORD, d.GetBaseType(n));
    EXPECT_EQ(2u, d.GetNodeSize(n));
    EXPECT_EQ(21, d.GetTypeIndex(n));
    CTagNode* words = d.LookupTagAddress(L"PLC_PRG.words[3]", nullptr, nullptr, 1);
    ASSERT_TRUE(words);
    EXPECT_EQ(1, d.GetDimension(words));
    char out[32];
    // The fields are preset to -1 so the test can see that ResolveAddress writes ByteOffset.
    CTagDefinition::OffsetInfo info = {-1, -1};
    EXPECT_STREQ("D200", d.ResolveAddress(words, out, 31, nullptr, &info));
    EXPECT_EQ(6, info.ByteOffset);
    int result = 0;
    // An offset of 1 from words[3] names words[4], and result reports success.
    EXPECT_STREQ("PLC_PRG.words[4]",
                 d.GetTagOffsetAddress(0, "PLC_PRG.words[3]", 1, 0, &result, out, 31));
    EXPECT_EQ(1, result);
    // 8-bit texts are in code page 0.
    EXPECT_EQ(nullptr, d.LookupTagAddress("PLC_PRG.nothing", nullptr, nullptr, 0));
}

// ---- The document record in a host file ----------------------------------------------

// One record of a host file: what precedes "size=", the length, the cursor at the content.
struct Record {
    // Everything on the line before "size=", such as the Save prefix.
    std::string prefix;
    // The decimal count after "size=".
    int length;
    // The index just past the CRLF that ends the size line.
    size_t content;
};

// For "X size=12\r\n<12 bytes>\r\n" this gives prefix "X ", length 12 and content after the CRLF.
// The search then resumes past the content and its CRLF, so a "size=" inside a record's bytes is
// never taken as a new record.
std::vector<Record> ParseHostFile(const std::string& data) {
    std::vector<Record> records;
    size_t pos = 0;
    while ((pos = data.find("size=", pos)) != std::string::npos) {
        size_t lineStart = data.rfind('\n', pos);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        size_t eol = data.find("\r\n", pos);
        Record r{data.substr(lineStart, pos - lineStart), std::atoi(data.c_str() + pos + 5),
                 eol + 2};
        records.push_back(r);
        pos = r.content + size_t(r.length) + 2;
    }
    return records;
}

TEST_F(DocumentTest, SaveAndLoadFromBufferRoundTripThroughAHostFile) {
    CodesysDocument a, b, empty;
    ASSERT_EQ(1, a.LoadFile(plant, garbage.PathW(), 0));
    ASSERT_EQ(1, b.LoadFile(pumps, garbage.PathW(), 1));
    ScratchDir host;
    std::string hostFile = host.File("project.hmi");
    FILE* f = std::fopen(hostFile.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("HOSTPROJECT\n", f);
    char prefixA[] = "CODESYS_DOC ";
    // Save writes the prefix, "size=", the byte count, CRLF, the garbage copy's bytes and a
    // closing CRLF.
    EXPECT_EQ(1, a.Save(f, prefixA));
    std::fputs("between\n", f);
    EXPECT_EQ(1, b.Save(f, nullptr));
    // A document with no garbage copy writes nothing yet still returns 1, as the exact file text
    // below shows.
    EXPECT_EQ(1, empty.Save(f, prefixA)); // no garbage copy: nothing written
    std::fputs("END\n", f);
    std::fclose(f);

    std::string data = ReadAll(hostFile);
    std::string plantBytes = ReadAll(DataPath("plant.xml"));
    std::string pumpsBytes = ReadAll(DataPath("pumps.xml"));
    EXPECT_EQ("HOSTPROJECT\nCODESYS_DOC size=" + std::to_string(plantBytes.size()) + "\r\n" +
                  plantBytes + "\r\nbetween\nsize=" + std::to_string(pumpsBytes.size()) + "\r\n" +
                  pumpsBytes + "\r\nEND\n",
              data);

    std::vector<Record> records = ParseHostFile(data);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("CODESYS_DOC ", records[0].prefix);
    EXPECT_EQ("", records[1].prefix);
    CodesysDocument* originals[] = {&a, &b};
    ScratchDir garbage2;
    for (size_t i = 0; i < records.size(); ++i) {
        CodesysDocument back;
        char* cursor = &data[records[i].content];
        ASSERT_EQ(1, back.LoadFromBuffer(&cursor, records[i].length, &data[0] + data.size(),
                                         garbage2.PathW(), i == 1 ? 1 : 0));
        // After a successful read the cursor rests past the content and its trailing CRLF, where
        // the host's next line starts.
        EXPECT_EQ(&data[records[i].content] + records[i].length + 2, cursor);
        // Dump prints each node's name, type and address, so equal dumps mean the same tree was
        // rebuilt.
        EXPECT_EQ(Dump(*originals[i]), Dump(back));
        EXPECT_EQ(originals[i]->m_FileCrc, back.m_FileCrc);
    }
    char out[16];
    CodesysDocument back;
    char* cursor = &data[records[1].content];
    // This overload takes no end pointer and still reads the record.
    ASSERT_EQ(1, back.LoadFromBuffer(&cursor, records[1].length, garbage2.PathW(), 1));
    EXPECT_STREQ("D50",
                 back.ResolveAddress(back.LookupTagAddress("Pumps.pressure", nullptr, nullptr, 1),
                                     out, 15, nullptr, nullptr));
}

// LoadFromBuffer first writes the record to a garbage file and then calls LoadFile on it, and
// LoadFile makes its own copy, so two identical files appear.
TEST_F(DocumentTest, LoadFromBufferKeepsTheIntermediateFile) {
    std::string bytes = ReadAll(DataPath("pumps.xml")) + "\r\n";
    CodesysDocument d;
    char* cursor = &bytes[0];
    // The length excludes the trailing CRLF, which the cursor skips.
    ASSERT_EQ(1, d.LoadFromBuffer(&cursor, int(bytes.size()) - 2, garbage.PathW(), 0));
    std::vector<std::string> files = garbage.List();
    ASSERT_EQ(2u, files.size()); // the written record and LoadFile's own copy
    for (const std::string& name : files) {
        EXPECT_TRUE(IsGarbageName(name)) << name;
        EXPECT_EQ(bytes.substr(0, bytes.size() - 2), ReadAll(garbage.File(name)));
    }
    d.Clear();
    // Clear deletes only the handle's copy, so the intermediate file stays.
    EXPECT_EQ(1u, garbage.List().size());
}

TEST_F(DocumentTest, LoadFromBufferRefusesBadLengthsWithoutWritingOrMoving) {
    std::string bytes = ReadAll(DataPath("pumps.xml")) + "\r\n";
    CodesysDocument d;
    ASSERT_EQ(1, d.LoadFile(plant, garbage.PathW(), 0));
    CTagHandle* h = d.GetTagHandle();
    char* start = &bytes[0];
    char* end = start + bytes.size();
    // None of these cases may write a file, move the cursor or touch the loaded handle.
    struct {
        const char* what;
        int length;
        bool withEnd;
        std::wstring dir;
    } cases[] = {
        {"negative length", -1, false, garbage.PathW()},
        {"negative length with end", -5, true, garbage.PathW()},
        {"past the buffer", int(bytes.size()) + 1, true, garbage.PathW()},
        {"no garbage folder", 10, false, L""},
        {"missing garbage folder", 10, false, garbage.PathW() + L"/none"},
    };
    for (auto& c : cases) {
        char* cursor = start;
        int result = c.withEnd ? d.LoadFromBuffer(&cursor, c.length, end, c.dir, 0)
                               : d.LoadFromBuffer(&cursor, c.length, c.dir, 0);
        EXPECT_EQ(0, result) << c.what;
        EXPECT_EQ(start, cursor) << c.what;
        EXPECT_EQ(1u, garbage.List().size()) << c.what;
        EXPECT_EQ(h, d.GetTagHandle()) << c.what; // nothing was loaded, nothing released
    }
    char* null = nullptr;
    // A null cursor, or a null pointer to one, is refused.
    EXPECT_EQ(0, d.LoadFromBuffer(&null, 3, garbage.PathW(), 0));
    EXPECT_EQ(0, d.LoadFromBuffer(nullptr, 3, garbage.PathW(), 0));

    // A record whose content does not load: the cursor moves past it, the document empties.
    std::string junk = "not xml\r\n";
    char* cursor = &junk[0];
    // When the content does not parse, the cursor still moves 7 + 2 = 9 bytes past it and the
    // CRLF, so the host can go on reading.
    EXPECT_EQ(0, d.LoadFromBuffer(&cursor, 7, garbage.PathW(), 0));
    EXPECT_EQ(&junk[0] + 9, cursor);
    EXPECT_EQ(1, d.IsEmpty(0));
}

TEST_F(DocumentTest, SaveToGarbageMakesFreshNamesAndLeavesNothingOnFailure) {
    CodesysDocument d;
    EXPECT_EQ(0, d.SaveToGarbage(plant, L""));
    EXPECT_TRUE(d.m_GarbageFile.empty());
    ASSERT_EQ(1, d.SaveToGarbage(plant, garbage.PathW()));
    std::wstring first = d.m_GarbageFile;
    // The static form returns the new path, and each call picks a fresh name.
    std::wstring second = CodesysDocument::SaveToGarbage2(plant, garbage.PathW());
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, garbage.List().size());
    // On failure m_GarbageFile is emptied and no file is left behind, so the count stays 2.
    EXPECT_EQ(0, d.SaveToGarbage(L"/nonexistent.xml", garbage.PathW()));
    EXPECT_TRUE(d.m_GarbageFile.empty());
    EXPECT_TRUE(CodesysDocument::SaveToGarbage2(L"/nonexistent.xml", garbage.PathW()).empty());
    EXPECT_EQ(2u, garbage.List().size());
    d.SetGarbageFile(L"/x");
    EXPECT_EQ(L"/x", d.GetGarbageFile());
}

TEST_F(DocumentTest, HandleListCountsHoldersAndIgnoresUnknownHandles) {
    CodesysDocument d;
    ASSERT_EQ(1, d.LoadFile(plant, garbage.PathW(), 0));
    CTagHandle* h = d.GetTagHandle();
    std::wstring other = L"/ignored";
    // Adding a handle that is already listed only raises its count, and the path stored first is
    // kept.
    PeekDocument::HandleAdd(h, other);
    EXPECT_EQ(2, EntryOf(h)->RefCount);
    EXPECT_EQ(d.m_GarbageFile, EntryOf(h)->Path);
    PeekDocument::HandleRemove(h);
    EXPECT_EQ(1, EntryOf(h)->RefCount);
    size_t size = CodesysDocument::GetHandleList().size();
    // Removing an unregistered or null handle leaves the list as it is.
    PeekDocument::HandleRemove(reinterpret_cast<CTagHandle*>(&size)); // not registered
    PeekDocument::HandleRemove(nullptr);
    EXPECT_EQ(size, CodesysDocument::GetHandleList().size());
    EXPECT_EQ(0, d.IsEmpty(0));
}

TEST_F(DocumentTest, ModifiedFlagIsTheCallersAlone) {
    CodesysDocument d;
    d.SetModifiedFlag(1);
    // LoadFile does not reset a flag set before it.
    ASSERT_EQ(1, d.LoadFile(plant, garbage.PathW(), 0));
    EXPECT_EQ(1, d.IsModified());
    d.SetModifiedFlag(0);
    EXPECT_EQ(0, d.IsModified());
}

} // namespace
