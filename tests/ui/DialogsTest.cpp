// The "Tag List" import dialog and the "Select Device" dialog on their own.
#include "ArchiveBuilder.h"
#include "CCodesysImportDialog.h"
#include "CCommandToolBar.h"
#include "CTagSyncSelDeviceDialog.h"
#include "CTagTreeWndCodesys.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "RecordingHost.h"
#include "UiTestUtil.h"
#include "ViewTestUtil.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using testsupport::RecordingHost;
using testsupport::ScopedHostWindow;
using testsupport::ScratchDir;
using uitest::Wide;
using uitest::WriteSymbolFile;

namespace {

// Fixture that sends every file dialog to a fake chooser and gives each test a scratch folder with
// a "g" subfolder, whose path is the work folder passed to SetCodesysDocument and LoadFile.
class ImportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before any dialog exists so that OnCodesysSymbolImport asks the fake instead
        // of opening a real file dialog; TearDown sets it back to null so no later test reaches
        // this fixture's chooser.
        SetFileChooser(&chooser);
        std::filesystem::create_directories(scratch / "g");
        garbage = Wide(scratch / "g");
    }
    void TearDown() override { SetFileChooser(nullptr); }

    RecordingHost host;
    // Declared after host so the host already exists when the scope takes its address, and is
    // destroyed before it because members are destroyed in reverse order.
    ScopedHostWindow scope{&host};
    uitest::FakeFileChooser chooser;
    ScratchDir scratch;
    std::wstring garbage;
};

// The toolbar offers import, clear and sync setup, but has no account or tag-sharing commands.
TEST_F(ImportDialogTest, ToolbarWithoutAccountAndTagSharing) {
    CCodesysImportDialog dialog;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ("Tag List", dialog.windowTitle());
    ASSERT_NE(nullptr, dialog.m_pToolBar);
    EXPECT_NE(nullptr, dialog.m_pToolBar->FindCommand(CCommandToolBar::CMD_IMPORT));
    EXPECT_NE(nullptr, dialog.m_pToolBar->FindCommand(CCommandToolBar::CMD_CLEAR));
    EXPECT_EQ(nullptr, dialog.m_pToolBar->FindCommand(CCommandToolBar::CMD_ACCOUNT));
    EXPECT_EQ(nullptr, dialog.m_pToolBar->FindCommand(CCommandToolBar::CMD_TAG_SHARING));
    QAction* sync = dialog.m_pToolBar->FindCommand(CCommandToolBar::CMD_SYNC_SETUP);
    ASSERT_NE(nullptr, sync);
    EXPECT_FALSE(sync->isEnabled()); // the private document is not from a project
    EXPECT_NE(nullptr, dialog.findChild<QPushButton*>("ctl1"));
    EXPECT_NE(nullptr, dialog.findChild<QPushButton*>("ctl2"));
}

TEST_F(ImportDialogTest, ImportsIntoThePrivateDocumentOnly) {
    CCodesysImportDialog dialog;
    // Passing a null document leaves the work folder empty, so the dialog keeps nothing from this
    // call.
    dialog.SetCodesysDocument(nullptr, garbage); // changes nothing
    EXPECT_TRUE(dialog.m_WorkFolder.empty());
    CodesysDocument empty;
    dialog.SetCodesysDocument(&empty, garbage);
    ASSERT_TRUE(dialog.OnInitDialog());
    // One answer that holds two paths; the file written with 3 symbols lists 4 rows, one more than
    // it holds, while the second file is never loaded.
    chooser.answers = {{Wide(WriteSymbolFile(scratch / "a.xml", "A", 3)),
                        Wide(WriteSymbolFile(scratch / "b.xml", "B", 5))}};
    dialog.OnCodesysSymbolImport();
    CodesysDocument* doc = dialog.GetCodesysDocument();
    ASSERT_EQ(0, doc->IsEmpty(0));
    EXPECT_EQ(Wide(scratch / "a.xml"), doc->m_SourceFile); // the first chosen file only
    EXPECT_EQ(4u, dialog.m_pTree->m_Count);
    EXPECT_EQ(1, dialog.m_bModified);
    // The shared document from GetCodesysDoc stays empty, so the import went only into the
    // dialog's own copy.
    EXPECT_EQ(1, GetCodesysDoc()->IsEmpty(0));
    // A successful import shows no message box.
    EXPECT_TRUE(host.boxes.empty());
    // The filter string lists the XML and project types that the chooser was offered.
    EXPECT_EQ(L"XML File(*.xml)|*.xml|KEZDesigner-VZ File(*.project)|*.project|",
              chooser.filters.at(0));

    // Clearing empties the dialog's document, sets m_bCleared and leaves the tree with no rows.
    dialog.OnCodesysSymbolClear();
    EXPECT_EQ(1, doc->IsEmpty(0));
    EXPECT_EQ(1, dialog.m_bCleared);
    EXPECT_EQ(0u, dialog.m_pTree->m_Count);
}

TEST_F(ImportDialogTest, Screenshot) {
    uitest::EnglishHost english; // the column titles a host gives
    // The host that gives English column titles is in effect for the rest of this test.
    ScopedHostWindow englishTexts{&english};
    CCodesysImportDialog dialog;
    CodesysDocument empty;
    dialog.SetCodesysDocument(&empty, garbage);
    ASSERT_TRUE(dialog.OnInitDialog());
    chooser.answers = {{Wide(std::string(TAGSYMBOLS_SOURCE_DIR) + "/samples/bottling_line.xml")}};
    dialog.OnCodesysSymbolImport();
    ASSERT_EQ(0, dialog.GetCodesysDocument()->IsEmpty(0));
    dialog.resize(800, 500);
    dialog.show();
    uitest::Pump();
    // The screenshot is stored under this name and checked against the three column titles and
    // names from the sample's upper rows.
    EXPECT_SEEN(uitest::Look(&dialog, "dialog_tag_list"), (QStringList{"Name", "Type", "Comment"}),
                (QStringList{"Application", "GVL_IO", "iStartButton"}));
}

TEST_F(ImportDialogTest, TagTableModeOffersOnlyTagTables) {
    CCodesysImportDialog dialog;
    // Set before OnInitDialog; chooser.answers stays empty, so the chooser cancels the import.
    dialog.m_bKezTagFile = 1;
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.OnCodesysSymbolImport(); // cancelled
    // Exactly one file dialog was requested, and it offered only the tag-table type.
    ASSERT_EQ(1u, chooser.filters.size());
    EXPECT_EQ(L"KEZTag File(*.keztag)|*.keztag|", chooser.filters[0]);
    EXPECT_EQ(L"*.keztag", chooser.defaultExts[0]);
    EXPECT_EQ(0, dialog.m_bModified); // cancel changes nothing
}

TEST_F(ImportDialogTest, FailedLoadTellsText4) {
    CCodesysImportDialog dialog;
    CodesysDocument empty;
    dialog.SetCodesysDocument(&empty, garbage);
    ASSERT_TRUE(dialog.OnInitDialog());
    // Well-formed XML that holds no symbols, so LoadFile fails.
    std::ofstream(scratch / "bad.xml") << "<not-symbols/>";
    chooser.answers = {{Wide(scratch / "bad.xml")}};
    dialog.OnCodesysSymbolImport();
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ(L"text 4", host.boxes[0].text);
    EXPECT_EQ(unsigned(MB_ICONEXCLAMATION), host.boxes[0].style);
    // The dialog counts as modified even though the load failed.
    EXPECT_EQ(1, dialog.m_bModified);
}

TEST_F(ImportDialogTest, CopiedDocumentSharesItsTreeAndListsOnFirstPaint) {
    CodesysDocument source;
    ASSERT_EQ(1, source.LoadFile(Wide(WriteSymbolFile(scratch / "s.xml", "S", 2)), garbage, 0));
    {
        CCodesysImportDialog dialog;
        dialog.SetCodesysDocument(&source, garbage);
        EXPECT_EQ(source.GetTagHandle(), dialog.GetCodesysDocument()->GetTagHandle());
        ASSERT_TRUE(dialog.OnInitDialog());
        // After OnInitDialog the listing is still pending; it is built when the dialog is first
        // shown.
        EXPECT_EQ(1, dialog.m_bNeedInit);
        dialog.resize(600, 400);
        dialog.show();
        // Pump at most five times, because the first paint that fills the tree may take more than
        // one pass of the event loop.
        for (int i = 0; i < 5 && dialog.m_pTree->m_Count == 0; ++i)
            uitest::Pump();
        EXPECT_EQ(0, dialog.m_bNeedInit);
        // A file written with 2 symbols lists 3 rows.
        EXPECT_EQ(3u, dialog.m_pTree->m_Count);
    }
    // The dialog's copy went with it; the source keeps the tree.
    EXPECT_EQ(0, source.IsEmpty(0));
    // After the dialog is destroyed one handle entry remains with a reference count of 1, so the
    // dialog's copy gave back its reference.
    ASSERT_EQ(1u, CodesysDocument::GetHandleList().size());
    EXPECT_EQ(1, CodesysDocument::GetHandleList()[0].RefCount);
}

// The combo box starts on the entry at m_nSel, and the label shows the fourth field of the
// selected device.
TEST(SelDeviceDialogTest, ShowsAndReturnsTheChoice) {
    CTagSyncSelDeviceDialog dialog;
    EXPECT_EQ("Select Device", dialog.windowTitle());
    dialog.m_Devices = {{L"g1", L"PLC_A", L"app-a", L"AppA", L"a.xml"},
                        {L"g2", L"PLC_B", L"app-b", L"AppB", L"b.xml"}};
    dialog.m_nSel = 1;
    dialog.OnInitDialog();
    auto* list = dialog.findChild<QComboBox*>("ctl46");
    auto* app = dialog.findChild<QLabel*>("ctl51");
    ASSERT_TRUE(list && app);
    EXPECT_EQ(2, list->count());
    EXPECT_EQ(1, list->currentIndex());
    EXPECT_EQ("AppB", app->text());
    // Changing the combo box updates m_nSel and the label at once, before OnOK.
    list->setCurrentIndex(0); // the user picks the other controller
    EXPECT_EQ(0, dialog.m_nSel);
    EXPECT_EQ("AppA", app->text());
    // OnOK accepts the dialog and keeps the selection the user made.
    dialog.OnOK();
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ(0, dialog.m_nSel);
}

} // namespace
