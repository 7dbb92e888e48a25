// The module as a host loads it: the shared UI library opened with dlopen exports
// InitCodesysDLL and, through it, every plain entry point of the core.
#include "ModuleEntryPoints.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(ModuleEntryPointsTest, EveryPlainEntryPointThroughTheUiLibrary) {
    void* module = dlopen(TAGSYMBOLS_UI_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    const char* names[] = {
        "InitCodesysDLL",
        "InitCODESYS",
        "IsCODESYSTag",
        "IsUsedCODESYS",
        "CODESYSCheckMem",
        "GetCodesysDoc",
        "GetCodesysDoc2",
        "IsCodesysSymbolsExist",
        "GetKEZTagDocList",
        "GetImportTagDocList",
        "IsKEZTagSymbolsExist",
        "PushAndReplaceKEZTagDoc",
        "PushAndReplaceImportTagDoc",
        "KezTagDeleteDocument",
        "KezTagClearAll",
        "ImportTagClearAll",
        "KezTagLookupTagName",
        "GetCODESYSAutoSyncCycle",
        "SetCODESYSAutoSyncCycle",
        "TagSharingSymboImport",
        "TryGetAddress",
        "TryGetMemLen",
    };
    for (const char* name : names)
        EXPECT_NE(nullptr, dlsym(module, name)) << name;
    // The loader the demo host uses finds what it calls.
    ModuleEntryPoints entry;
    std::string error;
    EXPECT_TRUE(entry.Load(TAGSYMBOLS_UI_MODULE, error)) << error;
    EXPECT_TRUE(entry.Complete());
    ModuleEntryPoints missing;
    EXPECT_FALSE(missing.Load("/nonexistent/libnothing.so", error));
    EXPECT_FALSE(error.empty());
    // The module stays loaded: its registries must outlive this process's other users.
}

} // namespace
