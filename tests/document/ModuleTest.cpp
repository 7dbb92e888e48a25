// Loads the built module as a host does: dlopen, then every call through dlsym. The test
// program's own copy of the library is not used here (the module keeps its own state).
// TAGSYMBOLS_MODULE_PATH in the environment names another copy (the installed one).

#include "DocumentTestUtil.h"
#include "HostExports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

using namespace doctest;

namespace {

// Uses the environment's path only when the variable is set and non-empty. An empty
// TAGSYMBOLS_MODULE_PATH falls back to the built module.
const char* ModulePath() {
    const char* path = std::getenv("TAGSYMBOLS_MODULE_PATH");
    return path && *path ? path : TAGSYMBOLS_MODULE;
}

struct Module {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at
    // the first call. RTLD_LOCAL keeps the module's symbols out of the global scope, so they
    // cannot bind to the test program's own copy.
    void* handle = dlopen(ModulePath(), RTLD_NOW | RTLD_LOCAL);

    // Returns nullptr for every name once the load has failed, so each entry point's ASSERT
    // reports the failure instead of calling dlsym on a null handle.
    template <typename Fn> Fn Get(const char* name) {
        return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
    }
};

TEST(Module, HostCallsThroughLookedUpEntryPoints) {
    Module m;
    // dlerror only holds the loader's reason when it is read right after the failed dlopen.
    ASSERT_TRUE(m.handle) << dlerror();
    auto initCodesys = m.Get<int (*)()>("InitCODESYS");
    auto isUsed = m.Get<int (*)()>("IsUsedCODESYS");
    auto checkMem = m.Get<int (*)(const char*, unsigned char*, unsigned char*, unsigned char)>(
        "CODESYSCheckMem");
    auto setFolder = m.Get<void (*)(const wchar_t*)>("SetTagSharingFolder");
    auto share = m.Get<int (*)(std::vector<std::string>, std::wstring)>("TagSharingSymboImport");
    auto tryAddress = m.Get<int (*)(std::string, char*, int)>("TryGetAddress");
    auto memLen = m.Get<int (*)(std::string, int&)>("TryGetMemLen");
    auto kezList = m.Get<CodesysDocumentList* (*)()>("GetKEZTagDocList");
    auto clearAll = m.Get<void (*)()>("KezTagClearAll");
    auto lookup = m.Get<CTagNode* (*)(std::string, CodesysDocument**, int*, unsigned char*)>(
        "KezTagLookupTagName");
    auto getDoc = m.Get<CodesysDocument* (*)()>("GetCodesysDoc");
    // Every export must resolve before any is called, so one missing entry point stops the test
    // here.
    for (void* f : {(void*)initCodesys, (void*)isUsed, (void*)checkMem, (void*)setFolder,
                    (void*)share, (void*)tryAddress, (void*)memLen, (void*)kezList, (void*)clearAll,
                    (void*)lookup, (void*)getDoc})
        ASSERT_TRUE(f);
    // Internal helpers stay hidden.
    EXPECT_EQ(
        nullptr,
        dlsym(
            m.handle,
            "_ZN10FileSystem8CopyFileERKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEES7_"));

    EXPECT_EQ(1, initCodesys());
    EXPECT_EQ(0, isUsed());
    // The module keeps its own registries, so its document differs from the one in the test
    // program's linked copy.
    EXPECT_NE(GetCodesysDoc(), getDoc()); // the module's own registries

    // Tag sharing, then addresses through a real address library.
    ScratchDir garbage;
    setFolder(DataPathW("").c_str());
    // The garbage folder receives working copies of the shared tables. The list holds two
    // documents only if both names load.
    ASSERT_EQ(1, share({"plant", "pumps"}, garbage.PathW()));
    CodesysDocumentList* list = kezList();
    ASSERT_EQ(2u, list->size());
    void* lib = dlopen(TEST_ADDRESS_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib);
    // Each shared document gets the library loaded here, as a host would fill the field, before
    // any address is asked.
    for (CodesysDocument* d : *list)
        d->m_AddressLibrary = lib; // a host-filled field
    // 32 bytes holds every address expected below together with its terminator.
    char out[32];
    ASSERT_EQ(1, tryAddress("PLC_PRG.axis.position", out, sizeof out));
    EXPECT_STREQ("D402", out);
    ASSERT_EQ(1, tryAddress("Pumps.pressure.2", out, sizeof out));
    EXPECT_STREQ("D50.2", out);
    int len = 0;
    ASSERT_EQ(1, memLen("PLC_PRG.delay", len));
    EXPECT_EQ(100, len);
    CodesysDocument* found = nullptr;
    unsigned char exact = 1;
    // The middle out-pointer may be null. The tag is found in the second table, the one imported
    // from "pumps".
    EXPECT_TRUE(lookup("Pumps.on", &found, nullptr, &exact));
    EXPECT_EQ((*list)[1], found);

    // The CODESYS document through the exported class, then the request record.
    typedef int (*LoadFileFn)(CodesysDocument*, std::wstring, std::wstring, int);
    // LoadFile is a member, so it is called through its mangled name with the object passed as the
    // first argument, following the Itanium C++ ABI.
    auto loadFile = m.Get<LoadFileFn>(
        "_ZN15CodesysDocument8LoadFileENSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEES5_i");
    ASSERT_TRUE(loadFile);
    ASSERT_EQ(1, loadFile(getDoc(), DataPathW("plant.xml"), garbage.PathW(), 1));
    // Loading a file into the CODESYS document switches IsUsedCODESYS from 0 to 1.
    EXPECT_EQ(1, isUsed());
    unsigned char packet[CheckMemPacketRoom];
    unsigned char length = 0;
    // The "CODESYS@" prefix sends the name to the CODESYS document loaded above. The packet is
    // checked byte for byte and by its reported length.
    ASSERT_EQ(1, checkMem("CODESYS@PLC_PRG.counter.7", packet, &length, 1));
    const unsigned char expected[] = {0xA3, 21, 7, 5, 0, 'D', '1', '0', '0', 0};
    EXPECT_EQ(sizeof expected, size_t(length));
    EXPECT_EQ(0, std::memcmp(expected, packet, sizeof expected));

    // Clearing empties the KEZ list but keeps the list object itself, so the pointer taken earlier
    // stays valid.
    clearAll();
    EXPECT_TRUE(list->empty());
    auto clear = m.Get<void (*)(CodesysDocument*)>("_ZN15CodesysDocument5ClearEv");
    ASSERT_TRUE(clear);
    clear(getDoc());
    EXPECT_EQ(0, isUsed());
    // Resets the module's folder setting so later lookups fall back to the default.
    setFolder(nullptr);
}

} // namespace
