#include "TagSharing.h"
#include "DocumentTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

using namespace doctest;

namespace {

// An address library loaded for the whole test program (never unloaded).
struct AddressLib {
    void* handle = nullptr;
    const char* (*log)() = nullptr;
    void (*reset)() = nullptr;

    explicit AddressLib(const char* path, int flags = RTLD_NOW | RTLD_LOCAL) {
        handle = dlopen(path, flags);
        if (!handle) return;
        log = reinterpret_cast<const char* (*)()>(dlsym(handle, "AddressLibLog"));
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "AddressLibReset"));
    }
    std::string Calls() const { return log ? log() : "(no log)"; }
};

AddressLib& FullLib() {
    static AddressLib lib(TEST_ADDRESS_LIB);
    return lib;
}

AddressLib& PartialLib() {
    static AddressLib lib(TEST_ADDRESS_LIB_PARTIAL);
    return lib;
}

class TagSharingTest : public RegistryTest {
protected:
    ScratchDir garbage;

    void SetUp() override {
        RegistryTest::SetUp();
        SetTagSharingFolder(
            Wide(std::string(TAGSYMBOLS_SOURCE_DIR) + "/tests/document/data").c_str());
    }
    void TearDown() override {
        SetTagSharingFolder(nullptr);
        RegistryTest::TearDown();
    }
    // Shares plant and pumps with the library set on both.
    void ImportWith(AddressLib& lib) {
        ASSERT_TRUE(lib.handle) << dlerror();
        ASSERT_EQ(1, TagSharingSymboImport({"plant", "pumps"}, garbage.PathW()));
        ASSERT_EQ(2u, GetKEZTagDocList()->size());
        for (CodesysDocument* d : *GetKEZTagDocList())
            d->m_AddressLibrary = lib.handle;
        lib.reset();
    }
};

TEST(TagSharingFolder, DefaultEnvironmentAndSetting) {
    SetTagSharingFolder(nullptr);
    unsetenv("TAGSYMBOLS_TAGSHARING_DIR");
    EXPECT_EQ(L"/var/lib/Morvane/KEZStudio/TagSharing/", GetTagSharingFolder());
    setenv("TAGSYMBOLS_TAGSHARING_DIR", "/srv/shared", 1);
    EXPECT_EQ(L"/srv/shared/", GetTagSharingFolder());
    setenv("TAGSYMBOLS_TAGSHARING_DIR", "", 1);
    EXPECT_EQ(L"/var/lib/Morvane/KEZStudio/TagSharing/", GetTagSharingFolder());
    setenv("TAGSYMBOLS_TAGSHARING_DIR", "/srv/shared", 1);
    SetTagSharingFolder(L"/opt/tags/");
    EXPECT_EQ(L"/opt/tags/", GetTagSharingFolder()); // the setting wins
    SetTagSharingFolder(L"");
    EXPECT_EQ(L"/srv/shared/", GetTagSharingFolder());
    unsetenv("TAGSYMBOLS_TAGSHARING_DIR");
    SetTagSharingFolder(nullptr);
}

TEST(TagSharingFolder, TableNamesThatCannotLeaveTheFolder) {
    const std::pair<std::string, bool> cases[] = {
        {"plant", true},     {"Line 1 (old)", true}, {"tags.v2", true},
        {"", false},         {".", false},           {"..", false},
        {"../plant", false}, {"a/b", false},         {"/etc/passwd", false},
        {"a\\b", false},     {"a..b", false},        {std::string("pl\0ant", 6), false},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.second, IsTagSharingName(c.first)) << c.first;
}

TEST_F(TagSharingTest, ImportReplacesTheTablesAndSkipsMissingAndHostileNames) {
    // A document listed before: replaced as soon as there are names.
    auto* old = new CodesysDocument;
    ASSERT_EQ(1, old->LoadFile(DataPathW("pumps.xml"), garbage.PathW(), 0));
    GetKEZTagDocList()->push_back(old);
    EXPECT_EQ(1, TagSharingSymboImport({}, garbage.PathW()));
    ASSERT_EQ(1u, GetKEZTagDocList()->size());
    EXPECT_EQ(old, GetKEZTagDocList()->front());

    // A file beside the folder that hostile names would reach.
    ScratchDir outside;
    WriteAll(outside.File("secret.xml"), ReadAll(DataPath("pumps.xml")));
    std::string escape = "../../../../../../../../.." + outside.Path() + "/secret";
    EXPECT_EQ(1, TagSharingSymboImport({"missing", escape, outside.Path() + "/secret", "plant",
                                        std::string("plant\0x", 7), "..", "pumps"},
                                       garbage.PathW()));
    CodesysDocumentList& list = *GetKEZTagDocList();
    ASSERT_EQ(2u, list.size());
    EXPECT_TRUE(list[0]->LookupTagAddress("PLC_PRG.counter", nullptr, nullptr, 0));
    EXPECT_TRUE(list[1]->LookupTagAddress("Pumps.on", nullptr, nullptr, 0));
    for (CodesysDocument* d : list) {
        EXPECT_EQ(nullptr, d->m_AddressLibrary);
        EXPECT_TRUE(d->m_KeyName.empty());
        EXPECT_EQ(0, d->m_KeyNumber);
        EXPECT_NE(nullptr, d->GetTagHandle());
    }
    EXPECT_EQ(2u, garbage.List().size()); // the old table's copy went with it

    // The same name twice gives two tables; names that all fail leave the list empty.
    EXPECT_EQ(1, TagSharingSymboImport({"pumps", "pumps"}, garbage.PathW()));
    EXPECT_EQ(2u, GetKEZTagDocList()->size());
    EXPECT_EQ(1, TagSharingSymboImport({"missing"}, garbage.PathW()));
    EXPECT_TRUE(GetKEZTagDocList()->empty());
    EXPECT_EQ(1, TagSharingSymboImport({"plant"}, L"")); // no garbage folder: nothing loads
    EXPECT_TRUE(GetKEZTagDocList()->empty());
    EXPECT_TRUE(garbage.List().empty());
}

TEST_F(TagSharingTest, AddressesThroughTheLibrary) {
    ImportWith(FullLib());
    struct {
        const char* tag;
        const char* address;
        const char* calls;
    } cases[] = {
        // A Word at its variable's start: no call at all.
        {"PLC_PRG.counter", "D100", ""},
        // A Word 4 bytes into its variable: one word shift of 2.
        {"PLC_PRG.axis.position", "D402", "GetOffsetAddr(1@D400,1,2,1)\n"},
        {"PLC_PRG.words[3]", "D203", "GetOffsetAddr(1@D200,1,3,1)\n"},
        // A bit of a Word: ".0" appended, then a bit shift.
        {"PLC_PRG.counter.5", "D100.5", "GetOffsetAddr(1@D100.0,0,5,1)\n"},
        // A Bool in a bit area: offsets in bits straight on the address.
        {"PLC_PRG.running", "M10", "CheckPLCValueRange(M,10,0)\nGetOffsetAddr(1@M10,0,0,1)\n"},
        {"PLC_PRG.bits[19]", "M119", "CheckPLCValueRange(M,100,0)\nGetOffsetAddr(1@M100,0,19,1)\n"},
        // Bit 131 of a Bool array: bit offset 3 and byte offset 16 give 131 bits.
        {"PLC_PRG.bits[131]", "M231",
         "CheckPLCValueRange(M,100,0)\nGetOffsetAddr(1@M100,0,131,1)\n"},
        // A Bool outside a bit area: D100 becomes D100.0 before a shift by 0.
        {"PLC_PRG.flag", "D100.0", "CheckPLCValueRange(D,100,0)\nGetOffsetAddr(1@D100.0,0,0,1)\n"},
        // A Bool 2 bytes into a word-area structure: word shift, then bits.
        {"PLC_PRG.axis.ready", "D401.0",
         "CheckPLCValueRange(D,400,0)\nGetOffsetAddr(1@D400,1,1,1)\n"
         "GetOffsetAddr(1@D401.0,0,0,1)\n"},
        // An odd byte offset: a byte shift, and a bit beyond it counts 8 more.
        {"PLC_PRG.axis.mode", "D401", "GetOffsetAddr(1@D400,4,3,1)\n"},
        {"PLC_PRG.axis.mode.2", "D401.10",
         "GetOffsetAddr(1@D400,4,3,1)\nGetOffsetAddr(1@D401.0,0,10,1)\n"},
        // The second table, with a station prefix in the reference.
        {"1@Pumps.pressure.15", "D50.15", "GetOffsetAddr(1@D50.0,0,15,1)\n"},
        {"Pumps.on", "X3", "CheckPLCValueRange(X,3,0)\nGetOffsetAddr(1@X3,0,0,1)\n"},
    };
    for (auto& c : cases) {
        FullLib().reset();
        char out[32];
        std::memset(out, 'z', sizeof out);
        ASSERT_EQ(1, TryGetAddress(c.tag, out, sizeof out)) << c.tag << "\n" << FullLib().Calls();
        EXPECT_STREQ(c.address, out) << c.tag;
        EXPECT_EQ(std::string(c.calls), FullLib().Calls()) << c.tag;
        for (size_t i = std::strlen(out); i < sizeof out; ++i)
            ASSERT_EQ(0, out[i]) << c.tag;
    }
}

TEST_F(TagSharingTest, FailuresLeaveTheOutputUntouched) {
    ImportWith(FullLib());
    char out[8];
    auto untouched = [&out] {
        for (char ch : out)
            if (ch != 'z') return false;
        return true;
    };
    struct {
        const char* tag;
        int size;
        const char* why;
    } cases[] = {
        {"PLC_PRG.unknown", 8, "not found"},
        {"PLC_PRG.free", 8, "no address with direct addresses"},
        {"PLC_PRG.counter", 4, "D100 needs 5 bytes"},
        {"PLC_PRG.counter", 0, "no room"},
        {"PLC_PRG.counter.5", 6, "D100.5 does not fit 6 bytes"},
        {"PLC_PRG.words[9]", 4, "D209 does not fit 4 bytes"},
    };
    for (auto& c : cases) {
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(0, TryGetAddress(c.tag, out, c.size)) << c.why;
        EXPECT_TRUE(untouched()) << c.why;
    }
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(1, TryGetAddress("PLC_PRG.counter", out, 5)); // exactly fits
    EXPECT_STREQ("D100", out);
    EXPECT_EQ('z', out[5]);
    EXPECT_EQ(0, TryGetAddress("PLC_PRG.counter", nullptr, 5));
}

TEST_F(TagSharingTest, LibraryAnswersWithoutStationFail) {
    ImportWith(FullLib());
    char out[32];
    std::memset(out, 'z', sizeof out);
    ASSERT_EQ(1, TryGetAddress("PLC_PRG.edge[4]", out, sizeof out));
    EXPECT_STREQ("D9999", out);
    // Beyond the library's last register: its answer has no "@".
    for (const char* tag : {"PLC_PRG.edge[5]", "PLC_PRG.edge[9].15"}) {
        std::memset(out, 'z', sizeof out);
        FullLib().reset();
        EXPECT_EQ(0, TryGetAddress(tag, out, sizeof out)) << tag;
        EXPECT_EQ('z', out[0]) << tag;
        EXPECT_EQ(0u, FullLib().Calls().find("GetOffsetAddr(1@D9995,1,")) << FullLib().Calls();
    }
}

TEST_F(TagSharingTest, ALibraryLackingAFunctionFailsBeforeAnyCall) {
    ImportWith(PartialLib());
    for (const char* tag : {"PLC_PRG.axis.position", "PLC_PRG.counter", "PLC_PRG.running"}) {
        char out[16] = "untouched";
        EXPECT_EQ(0, TryGetAddress(tag, out, sizeof out)) << tag;
        EXPECT_STREQ("untouched", out);
    }
    EXPECT_EQ("", PartialLib().Calls());
}

TEST_F(TagSharingTest, ANullLibraryNamesTheProgramItself) {
    // Loaded globally, the library's functions are visible to the program's own lookup.
    AddressLib global(TEST_ADDRESS_LIB, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_TRUE(global.handle);
    ASSERT_EQ(1, TagSharingSymboImport({"plant"}, garbage.PathW()));
    ASSERT_EQ(nullptr, GetKEZTagDocList()->front()->m_AddressLibrary);
    char out[16];
    EXPECT_EQ(1, TryGetAddress("PLC_PRG.words[2]", out, sizeof out));
    EXPECT_STREQ("D202", out);
}

TEST_F(TagSharingTest, MemoryLengths) {
    ASSERT_EQ(1, TagSharingSymboImport({"plant"}, garbage.PathW()));
    const std::pair<const char*, int> cases[] = {
        {"PLC_PRG.counter", 1},  {"PLC_PRG.counter.3", 0}, {"PLC_PRG.running", 0},
        {"PLC_PRG.flag", 0},     {"PLC_PRG.delay", 100},   {"PLC_PRG.pieces", 100},
        {"PLC_PRG.total", 1},    {"PLC_PRG.total.0", 0},   {"PLC_PRG.label", 1},
        {"PLC_PRG.words[1]", 1}, {"PLC_PRG.bits[3]", 0},   {"Line.Station}Q.level", 1},
    };
    for (auto& c : cases) {
        int len = -7;
        EXPECT_EQ(1, TryGetMemLen(c.first, len)) << c.first;
        EXPECT_EQ(c.second, len) << c.first;
    }
    int len = -7;
    EXPECT_EQ(0, TryGetMemLen("PLC_PRG.none", len));
    EXPECT_EQ(-7, len);
}

} // namespace
