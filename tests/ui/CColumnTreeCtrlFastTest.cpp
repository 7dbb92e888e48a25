// The column tree control: its item model (records, texts, bulk changes, the model
// contract), header behaviour, hit testing and horizontal scrolling.
#include "CColumnTreeCtrlFast.h"
#include "UiTestUtil.h"
#include "WindowStyle.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture creates the control in a 500x300 host with three columns of widths 200, 120 and 100,
// the third right-aligned. The first column may not be made narrower than 150.
class ColumnTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(500, 300);
        ctrl = new CColumnTreeCtrlFast(&host);
        // Create returns 1 on success.
        ASSERT_EQ(1, ctrl->Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 500, 300), &host, 309));
        ctrl->InsertColumn(0, L"Name", LVCFMT_LEFT, 200);
        ctrl->InsertColumn(1, L"Type", LVCFMT_LEFT, 120);
        ctrl->InsertColumn(2, L"Address", LVCFMT_RIGHT, 100);
        ctrl->SetFirstColumnMinWidth(150);
    }
    CCustomTreeChildCtrlFast& Tree() { return ctrl->GetTreeCtrl(); }
    CColumnTreeModel& Model() { return ctrl->GetTreeCtrl().Model(); }

    QWidget host;
    CColumnTreeCtrlFast* ctrl = nullptr;
};

TEST_F(ColumnTreeTest, ModelKeepsItsContractThroughInsertsDeletesAndBulkRebuilds) {
    // In Warning mode, the tester reports contract violations as Qt warnings. ModelTestLog
    // collects these, and the test checks them at the end.
    uitest::ModelTestLog log;
    QAbstractItemModelTester tester(&Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    static const wchar_t* names[] = {L"a", L"b", L"c", L"d"};
    std::vector<HTREEITEM> tops;
    for (const wchar_t* name : names)
        tops.push_back(Tree().InsertItem(name, 0, 0, TVI_ROOT, TVI_LAST));
    HTREEITEM kid = Tree().InsertItem(L"k", 1, 1, tops[1], TVI_LAST);
    // Inserting k2 first under b pushes k from row 0 to row 1.
    Tree().InsertItem(L"k2", 1, 1, tops[1], TVI_FIRST);
    Tree().InsertItem(L"g", 2, 2, kid, TVI_LAST);
    // Four top-level items plus k, k2 and g make 7.
    ASSERT_EQ(7u, Tree().GetCount());
    // Rows renumber after an insert in front and a delete in the middle.
    EXPECT_EQ(kid, Model().ItemOf(Model().index(1, 0, Model().IndexOf(tops[1]))));
    ASSERT_EQ(1, Tree().DeleteItem(tops[2]));
    EXPECT_EQ(0, Tree().DeleteItem(tops[2])); // already gone
    // Once c (row 2) is deleted, d moves up into row 2.
    EXPECT_EQ(tops[3], Model().ItemOf(Model().index(2, 0)));
    // Even for an index in column 2, the parent is b's index in column 0.
    EXPECT_EQ(tops[1], Model().ItemOf(Model().parent(Model().IndexOf(kid, 2))));
    // A bulk rebuild: one reset, many rows.
    Tree().SetRedraw(false, true);
    Tree().DeleteAllItems();
    HTREEITEM parent = nullptr;
    for (int i = 0; i < 200; ++i) {
        // Every tenth item goes to the root, and the nine after it become its children. So 200
        // items give 20 top rows of 9 children each: i = 0 is a root, i = 1..9 are its children, i
        // = 10 is the next root.
        HTREEITEM at = Tree().InsertItem(L"x", 0, 0, i % 10 ? parent : TVI_ROOT, TVI_LAST);
        if (i % 10 == 0) parent = at;
    }
    Tree().SetRedraw(true, true);
    EXPECT_EQ(200u, Tree().GetCount());
    EXPECT_EQ(20, Model().rowCount());
    EXPECT_EQ(9, Model().rowCount(Model().index(19, 0)));
    EXPECT_EQ(0, Model().rowCount(Model().index(19, 1))); // only column 0 has children
    // The calls below, a delete, a text change and a column added and removed, must also keep the
    // contract.
    Tree().DeleteItem(Tree().GetChildItem(Tree().GetRootItem()));
    Tree().SetItemText(Tree().GetRootItem(), 1, L"changed");
    ctrl->InsertColumn(3, L"Comment", LVCFMT_CENTER, 80);
    ctrl->DeleteColumn(3);
    EXPECT_TRUE(uitest::ModelTestLog::Messages().isEmpty())
        << uitest::ModelTestLog::Messages().join('\n').toStdString();
}

// SetItemText copies the text, while SetItemTextRef stores the caller's pointer, which must then
// outlive the item. Columns 0..5 can hold text.
TEST_F(ColumnTreeTest, RecordTextsAreCopiedOrReferencedAndOnlySixColumnsExist) {
    HTREEITEM item = Tree().InsertItem(L"name", 0, 0, TVI_ROOT, TVI_LAST);
    wchar_t buffer[] = L"temporary";
    const wchar_t* lasting = L"type";
    ASSERT_EQ(1, Tree().SetItemText(item, 2, buffer));
    ASSERT_EQ(1, Tree().SetItemTextRef(item, 1, lasting));
    // Changing the buffer after the call shows that the stored text is a copy.
    buffer[0] = L'X';
    EXPECT_EQ(std::wstring(L"temporary"), Tree().GetItemText(item, 2)); // copied
    EXPECT_EQ(lasting, Tree().GetItemText(item, 1));                    // the same pointer
    EXPECT_EQ(1, Tree().SetItemText(item, 5, L"last"));
    // Column 6 is beyond the six text columns, so setting fails and reading gives nullptr.
    EXPECT_EQ(0, Tree().SetItemText(item, 6, L"beyond"));
    EXPECT_EQ(nullptr, Tree().GetItemText(item, 6));
    // A null text returns 0 and keeps the earlier reference.
    EXPECT_EQ(0, Tree().SetItemText(item, 1, nullptr)); // a null text changes nothing
    EXPECT_EQ(lasting, Tree().GetItemText(item, 1));
    EXPECT_EQ(0u, Tree().GetItemIndex(item));
    Tree().SetItemIndex(item, 77);
    EXPECT_EQ(77u, Tree().GetItemIndex(item));
    // A null item gives index 0 and a null text.
    EXPECT_EQ(0u, Tree().GetItemIndex(nullptr));
    EXPECT_EQ(nullptr, Tree().GetItemText(nullptr, 0));
    EXPECT_EQ(QStringLiteral("temporary"), Model().data(Model().IndexOf(item, 2)).toString());
    // A row is one line; the tooltip keeps the text as it is.
    ctrl->InsertColumn(3, L"Comment", LVCFMT_LEFT, 100);
    // In the display role, each control character becomes one space: \r\n turns into two spaces
    // and \t into one. The tooltip role returns the raw text.
    Tree().SetItemText(item, 3, L"Bit 0: overflow\r\nBit 1:\tunderfill");
    EXPECT_EQ(QStringLiteral("Bit 0: overflow  Bit 1: underfill"),
              Model().data(Model().IndexOf(item, 3)).toString());
    EXPECT_EQ(QStringLiteral("Bit 0: overflow\r\nBit 1:\tunderfill"),
              Model().data(Model().IndexOf(item, 3), Qt::ToolTipRole).toString());
    // Column 2 was inserted with LVCFMT_RIGHT, so it aligns to the right and is vertically
    // centred.
    EXPECT_EQ(int(Qt::AlignRight | Qt::AlignVCenter),
              Model().data(Model().IndexOf(item, 2), Qt::TextAlignmentRole).toInt());
}

// After three rebuild rounds of 1000 items with copied texts, arena usage is measured. One more
// round must use exactly the same amount, which shows that DeleteAllItems gives the copied-text
// storage back.
TEST_F(ColumnTreeTest, DeletingEveryItemGivesTheArenaBack) {
    for (int round = 0; round < 3; ++round) {
        Tree().DeleteAllItems();
        for (int i = 0; i < 1000; ++i) {
            HTREEITEM item = Tree().InsertItem(L"n", 0, 0, TVI_ROOT, TVI_LAST);
            Tree().SetItemText(item, 1, L"a copied text");
        }
    }
    const unsigned used = Model().ArenaUsed();
    Tree().DeleteAllItems();
    for (int i = 0; i < 1000; ++i) {
        HTREEITEM item = Tree().InsertItem(L"n", 0, 0, TVI_ROOT, TVI_LAST);
        Tree().SetItemText(item, 1, L"a copied text");
    }
    EXPECT_EQ(used, Model().ArenaUsed()); // rebuilds do not pile up
}

TEST_F(ColumnTreeTest, FirstColumnCannotBeDraggedBelowItsMinimum) {
    QHeaderView* header = ctrl->GetHeaderCtrl();
    // A size below the 150 minimum is refused outright: the section stays at 200 instead of being
    // clamped to 150.
    header->resizeSection(0, 100); // as a drag would
    EXPECT_EQ(200, header->sectionSize(0));
    header->resizeSection(0, 160);
    EXPECT_EQ(160, header->sectionSize(0));
    // The total width is the sum of all sections: 160 + 120 + 100 = 380.
    EXPECT_EQ(160 + 120 + 100, ctrl->GetTotalWidth());
    header->resizeSection(1, 10); // other columns have no minimum
    EXPECT_EQ(10, ctrl->GetColumnWidth(1));
}

// Column indices run from 0 to 15, so at most 16 columns exist. Inserting at 16 returns -1.
TEST_F(ColumnTreeTest, ColumnsAreLimitedToSixteenAndDeletable) {
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(i, ctrl->InsertColumn(i, L"c", LVCFMT_LEFT, 10));
    EXPECT_EQ(-1, ctrl->InsertColumn(16, L"too many", LVCFMT_LEFT, 10));
    EXPECT_EQ(1, ctrl->DeleteColumn(15));
    // After the first delete only indices 0..14 remain, so deleting 15 again fails.
    EXPECT_EQ(0, ctrl->DeleteColumn(15));
    EXPECT_EQ(15, ctrl->GetColumnCount());
}

TEST_F(ColumnTreeTest, HeaderClickReachesTheParentAndHitTestNamesTheColumn) {
    HTREEITEM first = Tree().InsertItem(L"first", 0, 0, TVI_ROOT, TVI_LAST);
    HTREEITEM second = Tree().InsertItem(L"second", 0, 0, TVI_ROOT, TVI_LAST);
    host.show();
    uitest::Pump();
    QSignalSpy clicks(ctrl, &CColumnTreeCtrlFast::headerItemClicked);
    QHeaderView* header = ctrl->GetHeaderCtrl();
    // The click lands 5 pixels inside section 1, at half the header's height, and must be reported
    // as headerItemClicked(1).
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    ASSERT_EQ(1, clicks.count());
    EXPECT_EQ(1, clicks.at(0).at(0).toInt());

    const QRect row = Tree().visualRect(Model().IndexOf(second, 0));
    // HitTest takes coordinates relative to the control, so the tree viewport's origin is mapped
    // into the control first.
    const QPoint viewportTop = Tree().viewport()->mapTo(ctrl, QPoint(0, 0));
    unsigned flags = 0;
    int column = -1;
    // x = 250 lies past Name (0..200) and inside Type (200..320), so the hit is column 1 with
    // TVHT_ONITEMRIGHT.
    EXPECT_EQ(second, ctrl->HitTest(viewportTop + QPoint(250, row.center().y()), &flags, &column));
    EXPECT_EQ(1, column);
    EXPECT_EQ(unsigned(TVHT_ONITEMRIGHT), flags);
    // Forty pixels into the row's column-0 area falls on the label.
    EXPECT_EQ(second, ctrl->HitTest(viewportTop + QPoint(row.left() + 40, row.center().y()), &flags,
                                    &column));
    EXPECT_EQ(0, column);
    EXPECT_EQ(unsigned(TVHT_ONITEMLABEL), flags);
    // y = 250 lies below the two rows, so nothing is hit.
    EXPECT_EQ(nullptr, ctrl->HitTest(viewportTop + QPoint(50, 250), &flags, &column));
    EXPECT_EQ(unsigned(TVHT_NOWHERE), flags);
    (void)first;
}

TEST_F(ColumnTreeTest, HorizontalScrollingMovesHeaderAndRowsTogether) {
    // Five more 200-pixel columns make 200 + 120 + 100 + 5 * 200 = 1420 pixels, far wider than the
    // 500-pixel host.
    for (int i = 3; i < 8; ++i)
        ctrl->InsertColumn(i, L"wide", LVCFMT_LEFT, 200);
    HTREEITEM item = Tree().InsertItem(L"row", 0, 0, TVI_ROOT, TVI_LAST);
    Tree().SetItemText(item, 4, L"far right");
    host.show();
    uitest::Pump();
    QScrollBar* bar = Tree().horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible()); // the columns do not fit
    ASSERT_GT(bar->maximum(), 0);
    const int headerBefore = ctrl->GetHeaderCtrl()->sectionViewportPosition(4);
    const int rowBefore = Tree().visualRect(Model().IndexOf(item, 4)).left();
    // Scrolling by 300 must shift the header section and the row's cell left by the same 300
    // pixels.
    bar->setValue(300);
    uitest::Pump();
    EXPECT_EQ(headerBefore - 300, ctrl->GetHeaderCtrl()->sectionViewportPosition(4));
    EXPECT_EQ(rowBefore - 300, Tree().visualRect(Model().IndexOf(item, 4)).left());
}

TEST_F(ColumnTreeTest, UserExpansionNotifiesOnceAndSelectionChangesAreReported) {
    HTREEITEM parent = Tree().InsertItem(L"parent", 0, 0, TVI_ROOT, TVI_LAST);
    Tree().InsertItem(L"child", 0, 0, parent, TVI_LAST);
    HTREEITEM opened = Tree().InsertItem(L"opened", 0, 0, TVI_ROOT, TVI_LAST);
    Tree().InsertItem(L"child", 0, 0, opened, TVI_LAST);
    // An expansion made by the program sends no itemExpanding notification.
    Tree().Expand(opened, TVE_EXPAND); // by the program: no notification
    host.show();
    uitest::Pump();
    QSignalSpy expanding(ctrl, &CColumnTreeCtrlFast::itemExpanding);
    QSignalSpy selections(ctrl, &CColumnTreeCtrlFast::selChanged);
    // QTreeView::expand and collapse act as the user does. Only the first user expansion of parent
    // notifies and sets TVIS_EXPANDEDONCE. Later toggles of parent, and any toggle of opened, do
    // not notify again.
    Tree().expand(Model().IndexOf(parent)); // as the user's click on the button does
    Tree().collapse(Model().IndexOf(parent));
    Tree().expand(Model().IndexOf(parent));
    Tree().collapse(Model().IndexOf(opened));
    Tree().expand(Model().IndexOf(opened));
    ASSERT_EQ(1, expanding.count());
    EXPECT_EQ(parent, expanding.at(0).at(0).value<HTREEITEM>());
    EXPECT_TRUE(Tree().GetItemState(parent, TVIS_EXPANDEDONCE));

    const QRect row = Tree().visualRect(Model().IndexOf(opened));
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(1, selections.count());
    EXPECT_EQ(opened, Tree().GetSelectedItem());
    // Selecting the item that is already selected returns 1 but sends no second selChanged.
    EXPECT_EQ(1, Tree().SelectItem(opened)); // unchanged: no second report
    EXPECT_EQ(1, selections.count());
    // A press below the rows only focuses the tree.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, QPoint(10, 280));
    EXPECT_EQ(opened, Tree().GetSelectedItem());
}

} // namespace
