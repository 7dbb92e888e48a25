// The three views driven through their toolbars: imports, clearing, the project archive
// import with the Select Device dialog, the synchronisation setup, the tag-table commands
// and the companion tool.
#include "ArchiveBuilder.h"
#include "CCodesysView.h"
#include "CCommandToolBar.h"
#include "CHostWindow.h"
#include "CImportTagView.h"
#include "CKEZTagView.h"
#include "CSelDeviceDialogChooser.h"
#include "CTagSyncSetupDialog.h"
#include "CTagTreeWndCodesys.h"
#include "CTagTreeWndKezTag.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "KezDesignerTool.h"
#include "RecordingHost.h"
#include "TagSharing.h"
#include "UiTestUtil.h"
#include "ViewTestUtil.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using testsupport::RecordingHost;
using testsupport::ScopedHostWindow;
using testsupport::ScratchDir;
using uitest::FakeFileChooser;
using uitest::FakeKezDesigner;
using uitest::WhenDialogShows;
using uitest::Wide;
using uitest::WriteSymbolFile;

namespace {

// The sample project archive used by the Select Device and synchronisation tests. The Select
// Device test expects it to list PLC_Filler_01 and PLC_Capper_02.
const std::string kProject =
    std::string(TAGSYMBOLS_SOURCE_DIR) + "/samples/bottling_project/BottlingLine.project";

// Host, chooser, tool and scratch folders of one test; the registries start and end empty.
class ViewTest : public ::testing::Test {
protected:
    // The fakes are installed process-wide before any view is made. garbage is a scratch folder
    // passed to every load and view as the work folder.
    void SetUp() override {
        SetFileChooser(&chooser);
        SetKezDesigner(&tool);
        SetDeviceChooser(&deviceDialog);
        garbage = Wide(scratch / "garbage");
        std::filesystem::create_directories(scratch / "garbage");
        ResetRegistries();
    }
    // Every global pointer into this fixture is removed here, including g_hKezWnd, which a
    // tag-table test sets to a local variable's address. Otherwise a later test would meet
    // pointers to destroyed objects.
    void TearDown() override {
        ResetRegistries();
        SetFileChooser(nullptr);
        SetKezDesigner(nullptr);
        SetDeviceChooser(nullptr);
        g_hKezWnd = nullptr;
    }
    // The CODESYS document, the import document and the tag-table list are shared registries, so
    // each test starts and ends with all three empty.
    static void ResetRegistries() {
        GetCodesysDoc()->Clear();
        GetCodesysDoc2()->Clear();
        KezTagClearAll();
    }
    // Clicks the toolbar button of a command, as a user does.
    static void Click(CCommandToolBar* bar, int id) {
        // ASSERT_* inside a void helper returns only from the helper, so the calling test goes on
        // after a missing command or button.
        QAction* action = bar->FindCommand(id);
        ASSERT_NE(nullptr, action) << id;
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(nullptr, button) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        // Pumping lets the work queued by the click run before the test checks its effects.
        uitest::Pump();
    }
    // Returns false for an unknown command id as well as for a disabled action.
    static bool Enabled(CCommandToolBar* bar, int id) {
        QAction* action = bar->FindCommand(id);
        return action && action->isEnabled();
    }
    // Each view gets a fixed size and the scratch work folder, and is shown and pumped so that its
    // layout and first updates are done before the test drives it.
    template <class View> std::unique_ptr<View> MakeView() {
        auto view = std::make_unique<View>();
        view->resize(700, 400);
        view->SetTRBGarbagePath(garbage);
        view->show();
        uitest::Pump();
        return view;
    }

    RecordingHost host;
    // scope is given host's address; member order builds it after host and destroys it before
    // host.
    ScopedHostWindow scope{&host};
    FakeFileChooser chooser;
    FakeKezDesigner tool;
    // The real device chooser, so a project import brings up the Select Device dialog.
    CSelDeviceDialogChooser deviceDialog;
    ScratchDir scratch;
    std::wstring garbage;
};

// Three files chosen at once load into the same document and only the last stays. So the source is
// c.xml, a single handle remains, and the tree counts C plus its seven variables, 8 rows.
TEST_F(ViewTest, ImportingThreeFilesLeavesTheThird) {
    auto view = MakeView<CCodesysView>();
    std::string a = WriteSymbolFile(scratch / "a.xml", "A", 3);
    std::string b = WriteSymbolFile(scratch / "b.xml", "B", 5);
    std::string c = WriteSymbolFile(scratch / "c.xml", "C", 7);
    chooser.answers = {{Wide(a), Wide(b), Wide(c)}};

    Click(view->GetToolBar(), CCodesysView::ID_SYMBOL_IMPORT);

    CodesysDocument* doc = GetCodesysDoc();
    ASSERT_EQ(0, doc->IsEmpty(0));
    EXPECT_EQ(Wide(c), doc->m_SourceFile);
    EXPECT_EQ(1, doc->IsModified());
    EXPECT_EQ(1u, CodesysDocument::GetHandleList().size()); // the first two were released
    CTagTreeWnd* tree = view->GetTagTreeWnd();
    ASSERT_EQ(1u, tree->m_Handles.size());
    EXPECT_EQ(doc->GetTagHandle(), tree->m_Handles[0].Handle);
    EXPECT_EQ(8u, tree->m_Count); // C and its seven variables
    // One change message is posted, not sent, for the whole import rather than one per file.
    EXPECT_EQ(1u, host.Find(UM_CODESYS_DOC_CHANGED).size());
    EXPECT_TRUE(host.Find(UM_CODESYS_DOC_CHANGED)[0].posted);
    EXPECT_EQ(L"XML File(*.xml)|*.xml|KEZDesigner-VZ File(*.project)|*.project|",
              chooser.filters.at(0));
    EXPECT_TRUE(chooser.multiple.at(0));
}

// The chooser has no answers, so the choice counts as cancelled. A document loaded beforehand must
// survive, and no change message goes to the host.
TEST_F(ViewTest, CancelledChoiceChangesNothingAndTellsNobody) {
    auto view = MakeView<CCodesysView>();
    ASSERT_EQ(
        1, GetCodesysDoc()->LoadFile(Wide(WriteSymbolFile(scratch / "a.xml", "A", 2)), garbage, 0));
    Click(view->GetToolBar(), CCodesysView::ID_SYMBOL_IMPORT); // no answer: cancelled
    EXPECT_EQ(0, GetCodesysDoc()->IsEmpty(0));
    EXPECT_TRUE(host.Find(UM_CODESYS_DOC_CHANGED).empty());
}

// A truncated XML leaves the document empty and shows no message box, but the host is still told
// of the change.
TEST_F(ViewTest, FailedLoadIsSilentAndStillTellsTheHost) {
    auto view = MakeView<CCodesysView>();
    std::ofstream(scratch / "bad.xml") << "<Symbolconfiguration><NodeList>";
    chooser.answers = {{Wide(scratch / "bad.xml")}};
    Click(view->GetToolBar(), CCodesysView::ID_SYMBOL_IMPORT);
    EXPECT_EQ(1, GetCodesysDoc()->IsEmpty(0));
    EXPECT_EQ(0u, view->GetTagTreeWnd()->m_Count);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(1u, host.Find(UM_CODESYS_DOC_CHANGED).size());
}

TEST_F(ViewTest, ProjectImportGoesThroughSelectDevice) {
    auto view = MakeView<CCodesysView>();
    chooser.answers = {{Wide(kProject), Wide(scratch / "ignored.xml")}};
    QString listed, shownApplication;
    // The answer runs inside the dialog's modal loop, which the click below starts, so it must be
    // armed first. It records the device list, picks the second device, reads the application
    // label and clicks OK (ctl1).
    WhenDialogShows([&](QDialog* dialog) {
        EXPECT_EQ("Select Device", dialog->windowTitle());
        auto* list = dialog->findChild<QComboBox*>("ctl46");
        ASSERT_NE(nullptr, list);
        for (int i = 0; i < list->count(); ++i)
            listed += list->itemText(i) + ";";
        list->setCurrentIndex(list->findText("PLC_Capper_02"));
        shownApplication = dialog->findChild<QLabel*>("ctl51")->text();
        EXPECT_SEEN(uitest::Look(dialog, "dialog_select_device"), QStringList(), QStringList());
        QTest::mouseClick(dialog->findChild<QPushButton*>("ctl1"), Qt::LeftButton);
    });

    Click(view->GetToolBar(), CCodesysView::ID_SYMBOL_IMPORT);

    EXPECT_EQ("PLC_Filler_01;PLC_Capper_02;", listed);
    // Picking PLC_Capper_02 changed the application label to CapperApp.
    EXPECT_EQ("CapperApp", shownApplication);
    CodesysDocument* doc = GetCodesysDoc();
    ASSERT_EQ(0, doc->IsEmpty(0));
    EXPECT_EQ(L"PLC_Capper_02", doc->m_DeviceName);
    EXPECT_EQ(Wide(kProject), doc->m_ProjectFile);
    EXPECT_GT(view->GetTagTreeWnd()->m_Count, 0u);
    EXPECT_EQ(1u, host.Find(UM_CODESYS_DOC_CHANGED).size());
    // A document from a project archive offers the synchronisation setup.
    view->OnUpdateToolBarCmdUI();
    EXPECT_TRUE(Enabled(view->GetToolBar(), CCodesysView::ID_AUTO_SYNC));
}

// Cancel (ctl2) in Select Device loads nothing, yet the change message still goes out once.
TEST_F(ViewTest, CancelledDeviceChoiceLeavesTheViewEmpty) {
    auto view = MakeView<CCodesysView>();
    chooser.answers = {{Wide(kProject)}};
    WhenDialogShows([](QDialog* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("ctl2"), Qt::LeftButton);
    });
    Click(view->GetToolBar(), CCodesysView::ID_SYMBOL_IMPORT);
    EXPECT_EQ(1, GetCodesysDoc()->IsEmpty(0));
    EXPECT_EQ(0u, view->GetTagTreeWnd()->m_Count);
    EXPECT_EQ(1u, host.Find(UM_CODESYS_DOC_CHANGED).size());
}

TEST_F(ViewTest, ClearEmptiesDocumentAndTree) {
    auto view = MakeView<CCodesysView>();
    chooser.answers = {{Wide(WriteSymbolFile(scratch / "a.xml", "A", 4))}};
    Click(view->GetToolBar(), CCodesysView::ID_SYMBOL_IMPORT);
    ASSERT_EQ(5u, view->GetTagTreeWnd()->m_Count);
    // The modified flag is reset first, so the check after the clear proves that the clear set it.
    // The two change messages are one from the import and one from the clear.
    GetCodesysDoc()->SetModifiedFlag(0);

    Click(view->GetToolBar(), CCodesysView::ID_SYMBOL_CLEAR);

    EXPECT_EQ(1, GetCodesysDoc()->IsEmpty(0));
    EXPECT_EQ(1, GetCodesysDoc()->IsModified());
    EXPECT_EQ(0u, view->GetTagTreeWnd()->m_Count);
    EXPECT_TRUE(view->GetTagTreeWnd()->m_Handles.empty());
    EXPECT_EQ(2u, host.Find(UM_CODESYS_DOC_CHANGED).size());
}

// Creating the view does not list a document that is already loaded; the first
// InitCodesysSymbolsTree does, giving A and two variables, 3 rows.
TEST_F(ViewTest, InitListsADocumentPresentAtCreation) {
    ASSERT_EQ(
        1, GetCodesysDoc()->LoadFile(Wide(WriteSymbolFile(scratch / "a.xml", "A", 2)), garbage, 0));
    auto view = MakeView<CCodesysView>();
    EXPECT_EQ(0u, view->GetTagTreeWnd()->m_Count);
    view->InitCodesysSymbolsTree();
    EXPECT_EQ(3u, view->GetTagTreeWnd()->m_Count);
    // Only once: a second call after the document changed lists nothing new.
    GetCodesysDoc()->Clear();
    view->GetTagTreeWnd()->DeleteSymbols();
    view->InitCodesysSymbolsTree();
    EXPECT_EQ(0u, view->GetTagTreeWnd()->m_Count);
}

TEST_F(ViewTest, EachCodesysViewInitListsItsOwnDocument) {
    // Only the import document holds a source: the imported-tag view lists it at its first
    // Init, the CODESYS view (over the empty CODESYS document) lists nothing.
    ASSERT_EQ(1, GetCodesysDoc2()->LoadFile(Wide(WriteSymbolFile(scratch / "b.xml", "B", 3)),
                                            garbage, 0));
    // The two views read different registries: CImportTagView reads GetCodesysDoc2 and
    // CCodesysView reads GetCodesysDoc. B with three variables gives 4 rows.
    auto imported = MakeView<CImportTagView>();
    auto codesys = MakeView<CCodesysView>();
    imported->InitCodesysSymbolsTree();
    codesys->InitCodesysSymbolsTree();
    EXPECT_EQ(4u, imported->GetTagTreeWnd()->m_Count);
    EXPECT_EQ(0u, codesys->GetTagTreeWnd()->m_Count);
}

// Tag-sharing import stays off until a path is set, and accounts stay off until
// EnableAccountSetting is called. Auto sync stays off because the document is not from a project
// archive.
TEST_F(ViewTest, CodesysCommandStates) {
    auto view = MakeView<CCodesysView>();
    CCommandToolBar* bar = view->GetToolBar();
    view->OnUpdateToolBarCmdUI();
    EXPECT_FALSE(Enabled(bar, CCodesysView::ID_IMPORT_TAG_SHARING)); // no tag-sharing path
    EXPECT_FALSE(Enabled(bar, CCodesysView::ID_ACCOUNT));
    EXPECT_FALSE(Enabled(bar, CCodesysView::ID_AUTO_SYNC)); // not from a project
    view->SetWUNTagPath(Wide(scratch.Path()));
    view->EnableAccountSetting(true);
    view->OnUpdateToolBarCmdUI();
    EXPECT_TRUE(Enabled(bar, CCodesysView::ID_IMPORT_TAG_SHARING));
    EXPECT_TRUE(Enabled(bar, CCodesysView::ID_ACCOUNT));

    // The account command only forwards UM_ACCOUNT_SETTING to the host.
    Click(bar, CCodesysView::ID_ACCOUNT);
    EXPECT_EQ(1u, host.Find(UM_ACCOUNT_SETTING).size());
}

TEST_F(ViewTest, TagSharingImportWithoutFolderShowsText5) {
    auto view = MakeView<CCodesysView>();
    RecordingHost projectTree;
    view->SetWUNTagPath(Wide(scratch / "missing"));
    // The project tree gets UM_TAG_SHARING_LOADED even when the path is missing and only a "text
    // 5" box is shown.
    view->SetProjectTreeWnd(&projectTree);
    view->OnCodesysSymbolImportTagSharing();
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ(L"text 5", host.boxes[0].text);
    EXPECT_EQ(L"KEZScreen", host.boxes[0].caption);
    EXPECT_EQ(1u, projectTree.Find(UM_TAG_SHARING_LOADED).size());

    // A file there loads.
    view->SetWUNTagPath(Wide(WriteSymbolFile(scratch / "shared.xml", "S", 3)));
    view->OnCodesysSymbolImportTagSharing();
    EXPECT_EQ(4u, view->GetTagTreeWnd()->m_Count);
    EXPECT_EQ(2u, projectTree.Find(UM_TAG_SHARING_LOADED).size());
}

TEST_F(ViewTest, GetFolderCountCountsEntries) {
    // Probe only exposes the protected GetFolderCount.
    struct Probe : CCodesysView {
        using CCodesysView::GetFolderCount;
    } view;
    std::filesystem::create_directories(scratch / "f/sub");
    std::ofstream(scratch / "f/x.txt") << "x";
    // Direct entries are counted, files and folders alike, so one folder plus one file gives 2. An
    // empty folder gives 0 and a missing one -1.
    EXPECT_EQ(2, view.GetFolderCount(Wide(scratch / "f")));
    EXPECT_EQ(0, view.GetFolderCount(Wide(scratch / "f/sub")));
    EXPECT_EQ(-1, view.GetFolderCount(Wide(scratch / "none")));
}

// The imported-tag view shares CCodesysView's command ids but enables only import, even with a
// tag-sharing path and accounts turned on. OnCommand returns 0 for the disabled auto-sync id.
TEST_F(ViewTest, ImportedTagViewUsesItsOwnDocumentAndCommands) {
    auto view = MakeView<CImportTagView>();
    CCommandToolBar* bar = view->GetToolBar();
    view->SetWUNTagPath(Wide(scratch.Path()));
    view->EnableAccountSetting(true);
    view->OnUpdateToolBarCmdUI();
    EXPECT_TRUE(Enabled(bar, CCodesysView::ID_SYMBOL_IMPORT));
    EXPECT_FALSE(Enabled(bar, CCodesysView::ID_IMPORT_TAG_SHARING));
    EXPECT_FALSE(Enabled(bar, CCodesysView::ID_ACCOUNT));
    EXPECT_FALSE(Enabled(bar, CCodesysView::ID_AUTO_SYNC));
    EXPECT_EQ(0, view->OnCommand(CCodesysView::ID_AUTO_SYNC));

    // Its import fills the import document, offers only XML and tells the host with
    // UM_IMPORT_TAG_DOC_CHANGED instead of the CODESYS message.
    chooser.answers = {{Wide(WriteSymbolFile(scratch / "i.xml", "I", 2))}};
    Click(bar, CCodesysView::ID_SYMBOL_IMPORT);
    EXPECT_EQ(0, GetCodesysDoc2()->IsEmpty(0));
    EXPECT_EQ(1, GetCodesysDoc()->IsEmpty(0));
    EXPECT_EQ(L"XML File(*.xml)|*.xml|", chooser.filters.at(0));
    EXPECT_EQ(1u, host.Find(UM_IMPORT_TAG_DOC_CHANGED).size());
    EXPECT_TRUE(host.Find(UM_CODESYS_DOC_CHANGED).empty());
}

// ---- The synchronisation setup through the CODESYS view ------------------------------

class SyncSetupTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The document comes from the project archive (first device, no dialog).
        SetDeviceChooser(nullptr);
        ASSERT_EQ(1, GetCodesysDoc()->LoadVZProjectFile(Wide(kProject), garbage, nullptr));
        view = MakeView<CCodesysView>();
        view->InitCodesysSymbolsTree();
    }
    // The dialog on the CODESYS document, initialised as exec() does; true when it lists
    // the archive's devices.
    bool Prepare(CTagSyncSetupDialog& dialog) {
        // Sets the members exec() would set and calls OnInitDialog directly, so OnOK can be tested
        // without a modal loop.
        dialog.m_pDoc = GetCodesysDoc();
        dialog.m_WorkFolder = garbage;
        dialog.OnInitDialog();
        return !dialog.m_Devices.empty();
    }
    std::unique_ptr<CCodesysView> view;
};

TEST_F(SyncSetupTest, XmlPathCancelsAndLeavesTheDocument) {
    // Handle, project file and AutoSync are saved here so the test can check that a cancelled
    // setup left each of them as it was.
    CodesysDocument* doc = GetCodesysDoc();
    CTagHandle* handle = doc->GetTagHandle();
    std::wstring project = doc->m_ProjectFile;
    int autoSync = doc->m_AutoSync;
    bool rejected = false;
    WhenDialogShows([&](QDialog* dialog) {
        EXPECT_EQ("Tag Synchronization Setup", dialog->windowTitle());
        QObject::connect(dialog, &QDialog::rejected, [&rejected] { rejected = true; });
        dialog->findChild<QLineEdit*>("ctl1073")->setText("/tmp/other.xml");
        // A non-archive path disables OK; the OK handler itself still decides.
        EXPECT_FALSE(dialog->findChild<QPushButton*>("ctl1")->isEnabled());
        // OnOK is called directly because the button is disabled; with a non-archive path it
        // rejects the dialog.
        static_cast<CTagSyncSetupDialog*>(dialog)->OnOK();
    });
    Click(view->GetToolBar(), CCodesysView::ID_AUTO_SYNC);
    EXPECT_TRUE(rejected);
    EXPECT_EQ(handle, doc->GetTagHandle());
    EXPECT_EQ(project, doc->m_ProjectFile);
    EXPECT_EQ(autoSync, doc->m_AutoSync);
    EXPECT_TRUE(host.Find(UM_CODESYS_DOC_CHANGED).empty());
    EXPECT_GT(view->GetTagTreeWnd()->m_Count, 0u); // the listing is back
}

TEST_F(SyncSetupTest, UpDownAcceptsThreeToSixty) {
    // A stored cycle of 0 shows that the dialog clamps it to the spin box's minimum.
    SetCODESYSAutoSyncCycle(0);
    int initial = -1;
    std::vector<int> seen;
    WhenDialogShows([&](QDialog* dialog) {
        auto* spin = dialog->findChild<QSpinBox*>("ctl1219");
        ASSERT_NE(nullptr, spin);
        ASSERT_NE(nullptr, dialog->findChild<QLineEdit*>("ctl58"));
        initial = spin->value();
        // setValue clamps to the range 3 to 60: 100 becomes 60, 2 becomes 3 and 45 stays.
        for (int v : {100, 2, 45}) {
            spin->setValue(v);
            seen.push_back(spin->value());
        }
        // Typed digits go through the same range.
        QLineEdit* edit = dialog->findChild<QLineEdit*>("ctl58");
        edit->selectAll();
        QTest::keyClicks(edit, "99");
        // interpretText makes the spin box read its text now, before the value is recorded.
        spin->interpretText();
        seen.push_back(spin->value());
        EXPECT_SEEN(uitest::Look(dialog, "dialog_tag_sync_setup"), QStringList(), QStringList());
        QTest::mouseClick(dialog->findChild<QPushButton*>("ctl1"), Qt::LeftButton);
    });
    Click(view->GetToolBar(), CCodesysView::ID_AUTO_SYNC);
    EXPECT_EQ(3, initial); // a stored cycle of 0 shows the lowest value
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(60, seen[0]);
    EXPECT_EQ(3, seen[1]);
    EXPECT_EQ(45, seen[2]);
    EXPECT_LE(seen[3], 60);
    // OK reloaded the device and stored the settings.
    EXPECT_EQ(seen[3], GetCODESYSAutoSyncCycle());
    EXPECT_EQ(1, GetCodesysDoc()->IsModified());
    EXPECT_EQ(1u, host.Find(UM_CODESYS_DOC_CHANGED).size());
    EXPECT_GT(view->GetTagTreeWnd()->m_Count, 0u);
}

TEST_F(SyncSetupTest, DeviceWithoutSymbolFileGivesText10) {
    CTagSyncSetupDialog dialog;
    // Prepare must find the archive's devices, or OnOK has nothing to check.
    ASSERT_TRUE(Prepare(dialog));
    for (VZ_DEVICE& d : dialog.m_Devices)
        d.SymbolFileName.clear();
    dialog.OnOK();
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ(L"text 10", host.boxes[0].text);
    // The result keeps its default, Rejected, so OnOK did not end the dialog. With m_nSel set to
    // -1 it shows "text 8" instead.
    EXPECT_EQ(QDialog::Rejected, dialog.result()); // still open, nothing decided
    dialog.m_nSel = -1;
    dialog.OnOK();
    ASSERT_EQ(2u, host.boxes.size());
    EXPECT_EQ(L"text 8", host.boxes[1].text);
}

// A symbol file that cannot be found makes the load fail. The result is one "text 4" box, the
// dialog still open and the document's AutoSync unchanged.
TEST_F(SyncSetupTest, FailedLoadTellsOnceAndKeepsTheDialogOpen) {
    CTagSyncSetupDialog dialog;
    ASSERT_TRUE(Prepare(dialog));
    dialog.m_Devices[dialog.m_nSel].SymbolFileName = L"missing.xml";
    int autoSync = GetCodesysDoc()->m_AutoSync;
    dialog.OnOK();
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ(L"text 4", host.boxes[0].text);
    EXPECT_EQ(QDialog::Rejected, dialog.result()); // not ended
    EXPECT_EQ(autoSync, GetCodesysDoc()->m_AutoSync);
}

// ---- The tag-table view --------------------------------------------------------------

TEST_F(ViewTest, CompareKEZDesignerVersion) {
    CKEZTagView view;
    struct Case {
        const char* installed; // null: not installed; "?": unreadable version
        const char* minimum;
        int expected;
    } cases[] = {
        {"1.3.0.168", "1.3.0.169", 0}, {"1.3.0.169", "1.3.0.169", 1},
        {"2.0.0.0", "1.3.0.169", 1},   {"1.2.65535.65535", "1.3.0.0", 0},
        {nullptr, "1.3.0.169", -1},    {"?", "1.3.0.169", -2},
        {"1.3.0.169", "1.3.0", -3},    {"1.3.0.169", "1.3.0.169.1", -3},
    };
    for (const Case& c : cases) {
        tool.path = c.installed ? L"/opt/kez/KEZDesigner.exe" : L"";
        tool.versionOk = c.installed && std::string(c.installed) != "?";
        unsigned ms = 0, ls = 0;
        if (tool.versionOk) {
            // The installed text goes through the real ParseVersion, so the fake reports exactly
            // the words the tool would.
            ASSERT_EQ(1, KezDesignerTool::ParseVersion(c.installed, ms, ls));
            tool.ms = ms;
            tool.ls = ls;
        }
        EXPECT_EQ(c.expected, view.CompareKEZDesignerVersion(c.minimum))
            << (c.installed ? c.installed : "none") << " vs " << c.minimum;
    }
}

TEST_F(ViewTest, TagSharingButtonOnlyWithAnOldIde) {
    auto view = MakeView<CKEZTagView>();
    tool.path = L"/opt/kez/KEZDesigner.exe";
    struct Case {
        unsigned build;
        bool enabled;
    } cases[] = {{168, true}, {169, false}, {170, false}};
    for (const Case& c : cases) {
        tool.SetVersion(1, 3, 0, c.build);
        view->OnUpdateToolBarCmdUI();
        EXPECT_EQ(c.enabled, Enabled(view->GetToolBar(), CKEZTagView::ID_IMPORT_TAG_SHARING))
            << c.build;
    }
    tool.path.clear();
    view->OnUpdateToolBarCmdUI();
    EXPECT_FALSE(Enabled(view->GetToolBar(), CKEZTagView::ID_IMPORT_TAG_SHARING));
}

// Without a tool window, SetAutoSync changes nothing and sends nothing. With one, it sends code 9
// carrying this process id, then 7 carrying the new state 1, and posts UM_KEZTAG_AUTOSYNC_ON once.
TEST_F(ViewTest, SetAutoSyncNeedsTheToolWindow) {
    CKEZTagView view;
    view.SetAutoSync(1);
    EXPECT_EQ(0, view.GetAutoSync());
    EXPECT_TRUE(tool.sent.empty());

    int window = 0;
    view.SetKezHandel(&window);
    view.SetAutoSync(1);
    EXPECT_EQ(1, view.GetAutoSync());
    EXPECT_EQ((std::vector<unsigned long>{9, 7}), tool.Codes());
    EXPECT_EQ(&window, tool.sent[0].window);
    EXPECT_EQ(int(getpid()), tool.sent[0].value);
    EXPECT_EQ(1, tool.sent[1].value);
    EXPECT_EQ(1u, host.Find(UM_KEZTAG_AUTOSYNC_ON).size());
    view.SetAutoSync(1); // unchanged: nothing sent
    EXPECT_EQ(2u, tool.sent.size());
}

TEST_F(ViewTest, AutoSyncWithNewIdeGoesToTheHost) {
    auto view = MakeView<CKEZTagView>();
    // The fixture's tool has no installed path. The button is disabled then, so the click does
    // nothing, and the handler is called directly. It forwards UM_KEZTAG_AUTOSYNC without a box.
    Click(view->GetToolBar(), CKEZTagView::ID_AUTO_SYNC); // not even enabled: call directly
    view->OnKEZTagAutoSync();
    EXPECT_EQ(1u, host.Find(UM_KEZTAG_AUTOSYNC).size());
    EXPECT_TRUE(host.boxes.empty());
}

// Build 100 with no running window: after two yes answers, three boxes come in the order ex 5, ex
// 4, ex 7. The tool is started from its installed path, and the state stays 0 since no window
// exists to send it to.
TEST_F(ViewTest, AutoSyncWithOldIdeNotRunningAsksToStartIt) {
    auto view = MakeView<CKEZTagView>();
    tool.path = L"/opt/kez/KEZDesigner.exe";
    tool.SetVersion(1, 3, 0, 100);
    host.answers = {IDYES, IDYES}; // switch on? start the tool?
    view->OnKEZTagAutoSync();
    ASSERT_EQ(3u, host.boxes.size());
    EXPECT_EQ(L"ex 5", host.boxes[0].text);
    EXPECT_EQ(L"ex 4", host.boxes[1].text);
    EXPECT_EQ(L"ex 7", host.boxes[2].text);
    EXPECT_EQ(std::vector<std::wstring>{L"/opt/kez/KEZDesigner.exe"}, tool.started);
    EXPECT_EQ(0, view->GetAutoSync());

    // Running: the switch goes to the tool.
    int window = 0;
    // Once a window is found, one yes turns auto sync on, stores the window in g_hKezWnd and sends
    // codes 9 and 7.
    tool.window = &window;
    host.answers = {IDYES};
    view->OnKEZTagAutoSync();
    EXPECT_EQ(1, view->GetAutoSync());
    EXPECT_EQ(&window, g_hKezWnd);
    EXPECT_EQ((std::vector<unsigned long>{9, 7}), tool.Codes());
}

// With no window, answering no to "ex 4" starts nothing and sends nothing. With a window, the
// command sends code 0 with this process id, then 9 and 7, the last carrying auto-sync state 0.
TEST_F(ViewTest, TagSharingCommandTalksToTheRunningTool) {
    CKEZTagView view;
    host.answers = {IDNO};
    view.OnKEZTagSymbolImportTagSharing(); // not running: asks to start it, sends nothing
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ(L"ex 4", host.boxes[0].text);
    EXPECT_TRUE(tool.started.empty());
    EXPECT_TRUE(tool.sent.empty());

    int window = 0;
    tool.window = &window;
    view.OnKEZTagSymbolImportTagSharing();
    EXPECT_EQ((std::vector<unsigned long>{0, 9, 7}), tool.Codes());
    EXPECT_EQ(int(getpid()), tool.sent[0].value);
    EXPECT_EQ(0, tool.sent[2].value); // the auto-sync state
}

TEST_F(ViewTest, KezTagImportWithOldIdeAsksTheHostForTheRootText) {
    // A host that names new tables (or not) and notes the path it was given.
    struct NamingHost : RecordingHost {
        std::wstring rootText;
        std::vector<std::string> paths;
        // Writes rootText into the document passed in wParam and records the path passed in lParam
        // before the normal recording.
        HostResult Send(unsigned n, HostWParam w, HostLParam l) override {
            if (n == UM_KEZTAG_ASSIGN_DOC) {
                reinterpret_cast<CodesysDocument*>(w)->m_RootText = rootText;
                paths.push_back(reinterpret_cast<const char*>(l));
            }
            return RecordingHost::Send(n, w, l);
        }
    } naming;
    // The naming host replaces the fixture's host for this test and is swapped back before it goes
    // out of scope.
    SetHostWindow(&naming);
    auto view = MakeView<CKEZTagView>();
    tool.path = L"/opt/kez/KEZDesigner.exe";
    // Version 1.2 makes the view choose the .keztag file itself, with a single choice, rather than
    // passing the import to the host.
    tool.SetVersion(1, 2, 0, 0);
    std::string table = WriteSymbolFile(scratch / "t1.keztag", "T1", 3);

    // The host leaves the root text empty: the document is discarded.
    chooser.answers = {{Wide(table)}};
    Click(view->GetToolBar(), CKEZTagView::ID_SYMBOL_IMPORT);
    // An empty root text discards the loaded document and sends no list change.
    EXPECT_TRUE(GetKEZTagDocList()->empty());
    EXPECT_EQ(std::vector<std::string>{table}, naming.paths);
    EXPECT_TRUE(naming.Find(UM_KEZTAG_LIST_CHANGED).empty());
    EXPECT_EQ(L"KEZTag File(*.keztag)|*.keztag|", chooser.filters.at(0));
    EXPECT_FALSE(chooser.multiple.at(0));

    // Named, the table is listed; the same key again replaces it.
    naming.rootText = L"Tbl";
    // Both imports post a list change. The list keeps one entry, since the second import has the
    // same key, and the tree shows T1 and its three variables.
    for (int i = 0; i < 2; ++i) {
        chooser.answers = {{Wide(table)}};
        Click(view->GetToolBar(), CKEZTagView::ID_SYMBOL_IMPORT);
    }
    SetHostWindow(&host);
    ASSERT_EQ(1u, GetKEZTagDocList()->size());
    EXPECT_EQ(2u, naming.Find(UM_KEZTAG_LIST_CHANGED).size());
    EXPECT_EQ(4u, view->GetTagTreeWnd()->m_Count);
}

// With no installed path, the import goes to the host as UM_KEZTAG_IMPORT and no file chooser
// opens.
TEST_F(ViewTest, KezTagImportWithNewIdeIsTheHostsJob) {
    auto view = MakeView<CKEZTagView>();
    Click(view->GetToolBar(), CKEZTagView::ID_SYMBOL_IMPORT);
    EXPECT_EQ(1u, host.Find(UM_KEZTAG_IMPORT).size());
    EXPECT_TRUE(chooser.filters.empty());
}

TEST_F(ViewTest, KezTagClearAndDeleteTableAskFirst) {
    auto view = MakeView<CKEZTagView>();
    for (int i = 0; i < 2; ++i) {
        // Each document is made with new, given keys 0 and 1, and handed to the registry; the test
        // never deletes it. Two tables of a root and two variables give 6 rows.
        auto* doc = new CodesysDocument;
        ASSERT_EQ(1,
                  doc->LoadFile(Wide(WriteSymbolFile(scratch / ("k" + std::to_string(i) + ".xml"),
                                                     "K" + std::to_string(i), 2)),
                                garbage, 1));
        doc->m_KeyNumber = i;
        PushAndReplaceKEZTagDoc(doc);
    }
    view->RefreshKEZTagSymbolsTree();
    ASSERT_EQ(6u, view->GetTagTreeWnd()->m_Count);
    view->OnUpdateToolBarCmdUI();
    EXPECT_TRUE(Enabled(view->GetToolBar(), CKEZTagView::ID_DELETE_TABLE)); // row 0 selected

    // Each delete or clear asks first: no keeps the list and yes removes. Deleting the selected
    // table leaves 3 rows and ends with ex 9.
    host.answers = {IDNO};
    Click(view->GetToolBar(), CKEZTagView::ID_DELETE_TABLE);
    EXPECT_EQ(2u, GetKEZTagDocList()->size());
    host.answers = {IDYES};
    Click(view->GetToolBar(), CKEZTagView::ID_DELETE_TABLE);
    EXPECT_EQ(1u, GetKEZTagDocList()->size());
    EXPECT_EQ(3u, view->GetTagTreeWnd()->m_Count);
    EXPECT_EQ(L"ex 9", host.boxes.back().text);

    host.answers = {IDNO};
    Click(view->GetToolBar(), CKEZTagView::ID_SYMBOL_CLEAR);
    EXPECT_EQ(1u, GetKEZTagDocList()->size());
    host.answers = {IDYES};
    Click(view->GetToolBar(), CKEZTagView::ID_SYMBOL_CLEAR);
    EXPECT_TRUE(GetKEZTagDocList()->empty());
    EXPECT_EQ(0u, view->GetTagTreeWnd()->m_Count);
    // Clearing shows ex 8 and sends a single list change with wParam 1. The delete above sent
    // none.
    ASSERT_EQ(1u, host.Find(UM_KEZTAG_LIST_CHANGED).size());
    EXPECT_EQ(1u, host.Find(UM_KEZTAG_LIST_CHANGED)[0].wParam);
    EXPECT_EQ(L"ex 8", host.boxes.back().text);
}

TEST_F(ViewTest, TagSharingImportReplacesTablesButNotWithNothing) {
    auto view = MakeView<CKEZTagView>();
    std::filesystem::create_directories(scratch / "share");
    SetTagSharingFolder(Wide(scratch / "share").c_str());
    WriteSymbolFile(scratch / "share/Line1.xml", "Line1", 2);
    WriteSymbolFile(scratch / "share/Line2.xml", "Line2", 3);

    // Each name is looked up as <name>.xml in the tag-sharing folder. Missing has no file and is
    // skipped, so the two tables, of 3 and 4 rows, give 7.
    EXPECT_EQ(1, view->TagSharingSymboImport({"Line1", "Line2", "Missing"}));
    EXPECT_EQ(2u, GetKEZTagDocList()->size());
    EXPECT_EQ(1, view->m_bHasTagSharing);
    EXPECT_EQ(7u, view->GetTagTreeWnd()->m_Count);

    // An empty name list still returns 1 but keeps the current tables.
    EXPECT_EQ(1, view->TagSharingSymboImport({}));
    EXPECT_EQ(2u, GetKEZTagDocList()->size());
    EXPECT_EQ(7u, view->GetTagTreeWnd()->m_Count);
    // Clears the folder so that no later test uses this scratch path.
    SetTagSharingFolder(nullptr);
}

// Destroying a view that holds a tool window sends code 8 with this process id.
TEST_F(ViewTest, ClosingTagTableViewTellsTheTool) {
    int window = 0;
    {
        CKEZTagView view;
        view.SetKezHandel(&window);
    }
    ASSERT_EQ(1u, tool.sent.size());
    EXPECT_EQ(8u, tool.sent[0].code);
    EXPECT_EQ(int(getpid()), tool.sent[0].value);
}

TEST_F(ViewTest, Screenshots) {
    // The English host replaces the fixture's host, so titles and tree rows read as real text in
    // the three shots.
    uitest::EnglishHost english;
    ScopedHostWindow englishTexts{&english};
    const std::wstring sample =
        Wide(std::string(TAGSYMBOLS_SOURCE_DIR) + "/samples/bottling_line.xml");
    ASSERT_EQ(1, GetCodesysDoc()->LoadFile(sample, garbage, 0));
    auto codesys = MakeView<CCodesysView>();
    codesys->InitCodesysSymbolsTree();
    uitest::Pump();
    EXPECT_SEEN(uitest::Look(codesys.get(), "view_codesys"),
                (QStringList{"Name", "Type", "Comment"}),
                (QStringList{"Application", "GVL_IO", "iStartButton"}));

    ASSERT_EQ(1, GetCodesysDoc2()->LoadFile(sample, garbage, 1));
    auto imported = MakeView<CImportTagView>();
    imported->InitCodesysSymbolsTree();
    uitest::Pump();
    EXPECT_SEEN(uitest::Look(imported.get(), "view_import_tag"),
                (QStringList{"Name", "Type", "Comment"}),
                (QStringList{"Application", "GVL_IO", "iStartButton"}));

    auto* doc = new CodesysDocument;
    ASSERT_EQ(1, doc->LoadFile(
                     Wide(std::string(TAGSYMBOLS_SOURCE_DIR) + "/tests/document/data/plant.xml"),
                     garbage, 1));
    doc->m_RootText = L"Plant";
    // The status and time are set by hand because no host fills them in this test.
    doc->m_SyncStatus = 1; // what a host fills after reading the table
    doc->m_SyncText = L"10:15:00";
    PushAndReplaceKEZTagDoc(doc);
    auto kez = MakeView<CKEZTagView>();
    kez->InitKEZTagSymbolsTree();
    uitest::Pump();
    EXPECT_SEEN(uitest::Look(kez.get(), "view_keztag"),
                (QStringList{"Name", "Type", "Address", "Comment"}),
                (QStringList{"Plant", "counter", "axis"}));
}

} // namespace
