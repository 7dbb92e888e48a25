/*
 * Tests the document registry. GetCodesysDoc and GetCodesysDoc2 give two fixed single documents.
 * The KEZ tag list replaces a document whose key name and number both match, while the import list
 * only appends. Deleting and clearing destroy the documents together with their garbage copies.
 * KezTagLookupTagName searches the listed documents in order, and when a name with a closing brace
 * isn't found it retries the starred form. The base fixture empties every registry around each
 * test.
 */
#include "DocumentRegistry.h"
#include "DocumentTestUtil.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace {

class RegistryFixture : public RegistryTest {
protected:
    ScratchDir garbage;

    // A loaded document with a key, made with new (the lists own them).
    CodesysDocument* Make(const char* file, const wchar_t* key, int number) {
        // The lists destroy the documents they drop, so each one must come from new.
        auto* d = new CodesysDocument;
        EXPECT_EQ(1, d->LoadFile(DataPathW(file), garbage.PathW(), 1));
        d->m_KeyName = key;
        d->m_KeyNumber = number;
        return d;
    }
    static bool Alive(const std::wstring& garbageFile) { return FileSystem::Exists(garbageFile); }
};

TEST_F(RegistryFixture, SingleDocumentsAndStartState) {
    // Two distinct documents, each returned the same on every call.
    EXPECT_NE(GetCodesysDoc(), GetCodesysDoc2());
    EXPECT_EQ(GetCodesysDoc(), GetCodesysDoc());
    EXPECT_EQ(0, IsCodesysSymbolsExist());
    EXPECT_EQ(0, IsKEZTagSymbolsExist());
    ASSERT_EQ(1, GetCodesysDoc()->LoadFile(DataPathW("plant.xml"), garbage.PathW(), 0));
    EXPECT_EQ(1, IsCodesysSymbolsExist());
    EXPECT_EQ(0, GetCodesysDoc2()->GetTagHandle() ? 1 : 0);
    GetCodesysDoc()->Clear();
    EXPECT_EQ(0, IsCodesysSymbolsExist());

    // The cycle is restored so that later tests see the starting value.
    unsigned short cycle = GetCODESYSAutoSyncCycle();
    SetCODESYSAutoSyncCycle(30);
    EXPECT_EQ(30, GetCODESYSAutoSyncCycle());
    SetCODESYSAutoSyncCycle(cycle);
}

TEST_F(RegistryFixture, PushAndReplaceReplacesByKeyNameAndNumber) {
    CodesysDocumentList& list = *GetKEZTagDocList();
    EXPECT_EQ(0, PushAndReplaceKEZTagDoc(nullptr));
    CodesysDocument* a = Make("plant.xml", L"Line", 1);
    CodesysDocument* b = Make("pumps.xml", L"Pumps", 1);
    std::wstring aFile = a->m_GarbageFile;
    EXPECT_EQ(1, PushAndReplaceKEZTagDoc(a));
    EXPECT_EQ(1, PushAndReplaceKEZTagDoc(b));
    EXPECT_EQ(1, IsKEZTagSymbolsExist());

    // Same name, other number: appended.
    CodesysDocument* c = Make("pumps.xml", L"Line", 2);
    EXPECT_EQ(1, PushAndReplaceKEZTagDoc(c));
    EXPECT_EQ((CodesysDocumentList{a, b, c}), list);
    // Same name differing only in case: a different key.
    CodesysDocument* d = Make("pumps.xml", L"line", 1);
    // Key names are compared case-sensitively, so "line" does not replace "Line".
    EXPECT_EQ(1, PushAndReplaceKEZTagDoc(d));
    EXPECT_EQ((CodesysDocumentList{a, b, c, d}), list);

    // Same name and number: the first such document is destroyed, the new one appended.
    CodesysDocument* e = Make("pumps.xml", L"Line", 1);
    EXPECT_EQ(1, PushAndReplaceKEZTagDoc(e));
    EXPECT_EQ((CodesysDocumentList{b, c, d, e}), list);
    // The replaced document was destroyed, and its garbage copy went with it.
    EXPECT_FALSE(Alive(aFile));

    // A document already in the list stays once, at the end, and alive.
    EXPECT_EQ(1, PushAndReplaceKEZTagDoc(b));
    EXPECT_EQ((CodesysDocumentList{c, d, e, b}), list);
    EXPECT_TRUE(b->LookupTagAddress("Pumps.on", nullptr, nullptr, 0));
}

TEST_F(RegistryFixture, ImportListAppendsWithoutReplacing) {
    CodesysDocument* a = Make("pumps.xml", L"Same", 1);
    CodesysDocument* b = Make("pumps.xml", L"Same", 1);
    char name[] = "unused";
    EXPECT_EQ(0, PushAndReplaceImportTagDoc(nullptr, name));
    EXPECT_EQ(1, PushAndReplaceImportTagDoc(a, name));
    EXPECT_EQ(1, PushAndReplaceImportTagDoc(b, nullptr));
    // Two documents with the same key both stay in the import list.
    EXPECT_EQ((CodesysDocumentList{a, b}), *GetImportTagDocList());
    std::wstring file = a->m_GarbageFile;
    ImportTagClearAll();
    EXPECT_TRUE(GetImportTagDocList()->empty());
    EXPECT_FALSE(Alive(file));
}

TEST_F(RegistryFixture, DeleteDocumentOnlyTakesListedDocuments) {
    CodesysDocument* a = Make("plant.xml", L"A", 1);
    CodesysDocument* b = Make("pumps.xml", L"B", 1);
    CodesysDocument* c = Make("pumps.xml", L"C", 1);
    for (CodesysDocument* d : {a, b, c})
        PushAndReplaceKEZTagDoc(d);
    CodesysDocument stranger;
    // A document not in the list is refused and left alone, which matters here because it lives on
    // the stack.
    EXPECT_EQ(0, KezTagDeleteDocument(&stranger));
    EXPECT_EQ(0, KezTagDeleteDocument(nullptr));
    EXPECT_EQ(3u, GetKEZTagDocList()->size());
    std::wstring file = b->m_GarbageFile;
    EXPECT_EQ(1, KezTagDeleteDocument(b));
    EXPECT_EQ((CodesysDocumentList{a, c}), *GetKEZTagDocList());
    EXPECT_FALSE(Alive(file));
    // Clearing destroys every listed document, so every garbage copy is gone afterwards.
    KezTagClearAll();
    EXPECT_EQ(0, IsKEZTagSymbolsExist());
    EXPECT_TRUE(garbage.List().empty());
}

TEST_F(RegistryFixture, LookupTagNameTakesTheFirstDocumentThatKnowsTheName) {
    CodesysDocument* pumps = Make("pumps.xml", L"P", 1);
    CodesysDocument* plant = Make("plant.xml", L"L", 1);
    CodesysDocument* pumps2 = Make("pumps.xml", L"P", 2);
    for (CodesysDocument* d : {pumps, plant, pumps2})
        PushAndReplaceKEZTagDoc(d);

    CodesysDocument* doc = nullptr;
    int bit = 99;
    unsigned char exact = 7;
    // pumps is listed first and knows the name, so it answers before pumps2. The trailing .4
    // becomes the bit number.
    CTagNode* n = KezTagLookupTagName("Pumps.pressure.4", &doc, &bit, &exact);
    ASSERT_TRUE(n);
    EXPECT_EQ(pumps, doc);
    EXPECT_EQ(4, bit);
    EXPECT_EQ(7, exact); // left alone on an exact hit
    // A name without a bit suffix sets bit to -1.
    EXPECT_EQ(n, KezTagLookupTagName("1@Pumps.pressure", nullptr, &bit, nullptr));
    EXPECT_EQ(-1, bit);
    EXPECT_TRUE(KezTagLookupTagName("PLC_PRG.total", &doc, nullptr, &exact));
    EXPECT_EQ(plant, doc);

    // Not found: outputs untouched.
    doc = nullptr;
    bit = 99;
    // On a miss no output is written.
    EXPECT_EQ(nullptr, KezTagLookupTagName("PLC_PRG.nothing", &doc, &bit, &exact));
    EXPECT_EQ(nullptr, doc);
    EXPECT_EQ(99, bit);
    EXPECT_EQ(7, exact);
}

TEST_F(RegistryFixture, LookupTagNameRetriesWithTheStarredForm) {
    PushAndReplaceKEZTagDoc(Make("plant.xml", L"L", 1));
    struct {
        const char* text;
        bool found;
        int exact; // after a preset of 1
    } cases[] = {
        {"Line.Station}A.temp", true, 1},    // exact
        {"Line.Station}B.level", true, 0},   // Station}* holds level
        {"Line.Station}.level", true, 0},    // nothing between: still starred
        {"Line.Station}B.temp", false, 1},   // Station}* has no temp
        {"Line.Station}Blevel", false, 1},   // no point after the brace
        {"Line.StationB.level", false, 1},   // no brace
        {"Line.Station{B.level", false, 1},  // an opening brace is not a closing one
        {"Line.Station}B}C.level", true, 0}, // from the first brace
    };
    // A hit through the starred form sets exact to 0 and bit to -1. A miss leaves both at their
    // presets.
    for (auto& c : cases) {
        unsigned char exact = 1;
        int bit = 5;
        CTagNode* n = KezTagLookupTagName(c.text, nullptr, &bit, &exact);
        EXPECT_EQ(c.found, n != nullptr) << c.text;
        EXPECT_EQ(c.exact, exact) << c.text;
        EXPECT_EQ(c.found ? -1 : 5, bit) << c.text;
    }
}

TEST_F(RegistryFixture, EmptyListsFindNothing) {
    EXPECT_EQ(nullptr, KezTagLookupTagName("A}B.C", nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, KezTagLookupTagName("", nullptr, nullptr, nullptr));
    // A document without a handle is skipped during the search, and the teardown frees it with the
    // list.
    GetKEZTagDocList()->push_back(new CodesysDocument); // an empty document is skipped
    EXPECT_EQ(nullptr, KezTagLookupTagName("Pumps.on", nullptr, nullptr, nullptr));
}

} // namespace
