// The CODESYS and tag-table tree windows: host column titles, comments, the tables'
// status rows, and screenshots of both for review.
#include "CTagTreeWndCodesys.h"
#include "CTagTreeWndKezTag.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "HandleBuilder.h"
#include "RecordingHost.h"
#include "UiTestUtil.h"
#include "WindowStyle.h"

#include <QHeaderView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testsupport::MakeHandle;
using testsupport::RecordingHost;
using testsupport::ScopedHostWindow;
using testsupport::TestHandle;

namespace {

class VariantTest : public ::testing::Test {
protected:
    VariantTest() : scope(&host) {
        host.texts = {{0, L"Name"},     {1, L"Type"},     {2, L"Address"}, {3, L"Comment"},
                      {10, L"In sync"}, {11, L"Changed"}, {12, L"Unknown"}};
        owner.resize(820, 420);
    }
    static QStringList Titles(CTagTreeWnd& wnd) {
        QStringList titles;
        QAbstractItemModel* model = wnd.m_TreeCtrl.GetTreeCtrl().model();
        for (int i = 0; i < wnd.m_TreeCtrl.GetColumnCount(); ++i)
            titles << model->headerData(i, Qt::Horizontal).toString();
        return titles;
    }
    static const wchar_t* Text(CTagTreeWnd& wnd, unsigned row, int column) {
        if (row >= wnd.m_Count || !wnd.m_Items[row].Item) return nullptr;
        return wnd.m_TreeCtrl.GetTreeCtrl().GetItemText(wnd.m_Items[row].Item, column);
    }

    RecordingHost host;
    ScopedHostWindow scope;
    QWidget owner;
};

TEST_F(VariantTest, CodesysWindowShowsNameTypeAndCommentOfALoadedFile) {
    QTemporaryDir garbage;
    ASSERT_TRUE(garbage.isValid());
    CodesysDocument doc;
    ASSERT_EQ(1,
              doc.LoadFile(testsupport::Widen(TAGSYMBOLS_SOURCE_DIR "/samples/bottling_line.xml"),
                           garbage.path().toStdWString(), 0));
    CTagTreeWndCodesys wnd;
    EXPECT_EQ(0, wnd.m_nKind);
    ASSERT_EQ(1, wnd.Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 820, 420), &owner, 200));
    EXPECT_EQ((QStringList{"Name", "Type", "Comment"}), Titles(wnd));
    EXPECT_EQ(400, wnd.m_TreeCtrl.GetColumnWidth(0));
    EXPECT_EQ(250, wnd.m_TreeCtrl.GetColumnWidth(1));
    EXPECT_EQ(150, wnd.m_TreeCtrl.GetColumnWidth(2));
    EXPECT_EQ(150, wnd.m_TreeCtrl.GetFirstColumnMinWidth());
    EXPECT_EQ(0, wnd.Create(0, QRect(), &owner, 200)); // a second time: no more columns
    EXPECT_EQ(3, wnd.m_TreeCtrl.GetColumnCount());

    wnd.SetMemSize(255); // as the views list
    ASSERT_EQ(1, wnd.UpdateCodesysTree(&doc, 2));
    CTagHandle* handle = doc.GetTagHandle();
    std::vector<CTagNode*> visible;
    handle->GetAllNodes(&visible);
    EXPECT_EQ(visible.size(), wnd.m_Count);
    EXPECT_EQ(wnd.m_Count, handle->AddSize(false));
    EXPECT_EQ(&doc, wnd.GetSelectedDoc());
    // A node with a comment shows it; the type column holds the type's name.
    CTagNode* speed = handle->SearchPath(L"Application.PLC_PRG.bottlesPerMinute", 0, 0);
    if (!speed) { // the sample's layout decides the path; any commented node will do
        for (unsigned i = 0; i < wnd.m_Count && !speed; ++i)
            if (wnd.m_Items[i].Item && handle->GetCommentText(wnd.m_Nodes[i]))
                speed = wnd.m_Nodes[i];
    }
    ASSERT_NE(nullptr, speed);
    ASSERT_EQ(1, wnd.SelectItem(speed, 0));
    HTREEITEM item = wnd.m_TreeCtrl.GetTreeCtrl().GetSelectedItem();
    ASSERT_NE(nullptr, wnd.m_TreeCtrl.GetTreeCtrl().GetItemText(item, 2));
    EXPECT_EQ(std::wstring(handle->GetCommentText(speed)),
              wnd.m_TreeCtrl.GetTreeCtrl().GetItemText(item, 2));
    EXPECT_EQ(handle->GetTypeText(speed), wnd.m_TreeCtrl.GetTreeCtrl().GetItemText(item, 1));

    const unsigned listed = wnd.m_Count;
    EXPECT_EQ(0, wnd.UpdateCodesysTree(nullptr, 2)); // not dirty: the listing stays
    EXPECT_EQ(listed, wnd.m_Count);
    wnd.SetFilter(L"valve", 0);
    ASSERT_EQ(1, wnd.UpdateCodesysTree(nullptr, 2));
    EXPECT_LT(wnd.m_Count, listed);
    EXPECT_GT(wnd.m_Count, 0u);
    wnd.SetFilter(L"", 0);
    ASSERT_EQ(1, wnd.UpdateCodesysTree(nullptr, 2));
    owner.show();
    wnd.SelectItem(speed, 0);
    uitest::Pump();
    EXPECT_SEEN(uitest::Look(&owner, QStringLiteral("tagtree_codesys")),
                (QStringList{"Name", "Type", "Comment"}), (QStringList{"Application"}));

    CodesysDocument empty;
    EXPECT_EQ(0, wnd.UpdateCodesysTree(&empty, 2)); // no handle: an empty window
    EXPECT_EQ(0u, wnd.m_Count);
    EXPECT_TRUE(wnd.m_Handles.empty());
    EXPECT_EQ(0u, wnd.m_TreeCtrl.GetTreeCtrl().GetCount());
    wnd.DeleteSymbols(); // before the document goes
}

// Three tag tables of 10, 0 and 5 nodes, registered in the tag-table list as the views
// do. The handles belong to the test; the list owns the documents.
class KezTagTest : public VariantTest {
protected:
    void SetUp() override {
        tables.push_back(MakeHandle({"T1.v0 : Int", "T1.v1 : Int", "T1.v2 : Int", "T1.v3 : Int",
                                     "T1.v4 : Int", "T1.v5 : Int", "T1.v6 : Int", "T1.v7 : Int",
                                     "T1.v8 : Int addr=%MW8 comment=last"}));
        tables.push_back(std::make_unique<TestHandle>());
        tables.push_back(MakeHandle({"T3.v1 : Bool", "T3.x : Int", "T3.y : Int", "T3.z : Int"}));
        ASSERT_EQ(10u, tables[0]->Size());
        ASSERT_EQ(0u, tables[1]->Size());
        ASSERT_EQ(5u, tables[2]->Size());
        const wchar_t* roots[] = {L"Line A", L"Line B", L"Line C"};
        const wchar_t* notes[] = {L"ok", L"none", L"old"};
        for (int i = 0; i < 3; ++i) {
            auto* doc = new CodesysDocument();
            doc->m_Handle = tables[size_t(i)].get();
            doc->m_RootText = roots[i];
            doc->m_SyncText = notes[i];
            doc->m_SyncStatus = i == 0 ? 1 : 0;
            GetKEZTagDocList()->push_back(doc);
        }
        ASSERT_EQ(1, wnd.Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 820, 420), &owner, 201));
    }
    void TearDown() override {
        wnd.DeleteSymbols();
        for (CodesysDocument* doc : *GetKEZTagDocList())
            doc->m_Handle = nullptr; // the test's
        KezTagClearAll();
    }

    std::vector<std::unique_ptr<TestHandle>> tables;
    CTagTreeWndKezTag wnd;
};

TEST_F(KezTagTest, StatusLandsOnTheRootRowOfEveryListedTable) {
    EXPECT_EQ(1, wnd.m_nKind);
    EXPECT_EQ((QStringList{"Name", "Type", "Address", "Comment"}), Titles(wnd));
    EXPECT_EQ(L"In sync", wnd.m_SyncText0);
    EXPECT_EQ(L"Changed", wnd.m_SyncText1);
    EXPECT_EQ(L"Unknown", wnd.m_SyncText2);
    ASSERT_EQ(1, wnd.UpdateKezTagTree(GetKEZTagDocList(), 2));
    EXPECT_EQ(15u, wnd.m_Count);
    EXPECT_EQ(2u, wnd.m_TreeCtrl.GetTreeCtrl().Model().GetChildCount(TVI_ROOT));
    EXPECT_EQ(std::wstring(L"Line A"), Text(wnd, 0, 0)); // root renamed by the host's text
    EXPECT_EQ(std::wstring(L"Line C"), Text(wnd, 10, 0));
    EXPECT_EQ(std::wstring(L"In sync [ok]"), Text(wnd, 0, 3));
    EXPECT_EQ(std::wstring(L"Changed [old]"), Text(wnd, 10, 3));
    EXPECT_EQ(std::wstring(L"%MW8"), Text(wnd, 9, 2));
    EXPECT_EQ(nullptr, Text(wnd, 9, 3)); // test handles have no comments
    owner.show();
    wnd.SelectItem(wnd.m_Nodes[12], 0);
    uitest::Pump();
    EXPECT_SEEN(uitest::Look(&owner, QStringLiteral("tagtree_keztag")),
                (QStringList{"Name", "Type", "Address", "Comment"}),
                (QStringList{"Line A", "Line C"}));
}

TEST_F(KezTagTest, FilteredListingMovesTheStatusToEachRangesFirstRow) {
    ASSERT_EQ(1, wnd.UpdateKezTagTree(GetKEZTagDocList(), 2));
    wnd.SetFilter(L"v1", 0);
    ASSERT_EQ(1, wnd.UpdateKezTagTree(nullptr, 2));
    ASSERT_EQ(4u, wnd.m_Count); // Line A, v1, Line C, v1
    EXPECT_EQ(std::wstring(L"In sync [ok]"), Text(wnd, 0, 3));
    EXPECT_EQ(std::wstring(L"Changed [old]"), Text(wnd, 2, 3));
    // A table without matches takes no rows, whatever the listing before it counted.
    wnd.SetFilter(L"x", 0);
    ASSERT_EQ(1, wnd.UpdateKezTagTree(nullptr, 2));
    ASSERT_EQ(2u, wnd.m_Count); // Line C, x
    EXPECT_EQ(std::wstring(L"Line C"), Text(wnd, 0, 0));
    EXPECT_EQ(std::wstring(L"Changed [old]"), Text(wnd, 0, 3));
    EXPECT_EQ(0, wnd.UpdateKezTagTree(nullptr, 2)); // not dirty
}

TEST_F(KezTagTest, ExtraInfoModeKeepsItsOwnCountsAndStaleOnesStayInsideTheListing) {
    ASSERT_EQ(1, wnd.UpdateKezTagTree(GetKEZTagDocList(), 2)); // counts 10 and 5 in slot 0
    wnd.SetRefreshExtraInfoMode(true);
    wnd.SetFilter(L"v1", 0);
    ASSERT_EQ(1, wnd.UpdateKezTagTree(nullptr, 2)); // counts 2 and 2 in slot 1
    EXPECT_EQ(10u, tables[0]->AddSize(false));
    EXPECT_EQ(2u, tables[0]->AddSize(true));
    EXPECT_EQ(std::wstring(L"Changed [old]"), Text(wnd, 2, 3));
    // Status again with the other slot's counts, which describe an older listing: the
    // first table's status goes to row 0; the second's row 10 is past the 4 rows shown.
    GetKEZTagDocList()->at(0)->m_SyncStatus = 0;
    wnd.SetRefreshExtraInfoMode(false);
    wnd.SetSync();
    EXPECT_EQ(std::wstring(L"Changed [ok]"), Text(wnd, 0, 3));
    EXPECT_EQ(std::wstring(L"Changed [old]"), Text(wnd, 2, 3)); // untouched
}

TEST_F(KezTagTest, TablesWithoutHandlesOrNodesGiveAnEmptyWindow) {
    ASSERT_EQ(1, wnd.UpdateKezTagTree(GetKEZTagDocList(), 2));
    std::vector<CodesysDocument*> none{nullptr, GetKEZTagDocList()->at(1)};
    CodesysDocument noHandle;
    none.push_back(&noHandle);
    EXPECT_EQ(0, wnd.UpdateKezTagTree(&none, 2)); // only a table of 0 nodes has a handle
    EXPECT_TRUE(wnd.m_Handles.empty());
    EXPECT_EQ(0u, wnd.m_Count);
    EXPECT_EQ(0u, wnd.m_TreeCtrl.GetTreeCtrl().GetCount());
    std::vector<CodesysDocument*> empty;
    EXPECT_EQ(0, wnd.UpdateKezTagTree(&empty, 2));
    wnd.SetSync(); // nothing listed: nothing to write
}

} // namespace
