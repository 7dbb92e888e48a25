// The demo host offscreen: its project file keeps the module's documents, a bad file
// changes nothing, the reference box decodes the module's record, and the views it opens
// answer their commands through it.
#include "ArchiveBuilder.h"
#include "CCodesysChildFrame.h"
#include "CCodesysImportDialog.h"
#include "CCodesysView.h"
#include "CImportTagView.h"
#include "CKEZTagView.h"
#include "CTagTreeWnd.h"
#include "CTagTreeWndCodesys.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "HostExports.h"
#include "HostProject.h"
#include "HostTexts.h"
#include "ModuleEntryPoints.h"
#include "TagBrowserWindow.h"
#include "UiTestUtil.h"
#include "ViewTestUtil.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using testsupport::ScratchDir;
using uitest::Wide;

namespace {

// Root of the source tree, fixed when the tests are built; every sample, table and data path below
// is built from it.
const std::string kSource = TAGSYMBOLS_SOURCE_DIR;

// Every listed node's full name, in listing order: what a user sees of a tree window.
std::vector<std::wstring> Listing(CTagTreeWnd* tree) {
    std::vector<std::wstring> names;
    // Reads the first m_Count entries of m_Nodes and names each one through the first handle,
    // whichever source the node came from.
    for (unsigned i = 0; i < tree->m_Count; ++i) {
        const wchar_t* name =
            tree->m_Handles.front().Handle->GetNameText(tree->m_Nodes[i], 1, nullptr, nullptr, 0);
        // A node without a name still takes its row as "?", so two listings compared element by
        // element stay aligned.
        names.push_back(name ? name : L"?");
    }
    return names;
}

// The demo host with its message boxes written down instead of shown.
class BoxNotingWindow : public TagBrowserWindow {
public:
    using TagBrowserWindow::TagBrowserWindow;
    // Notes the box as "caption: text" and answers IDOK at once, so code that waits for the user
    // carries on as if confirmed; tests then read Boxes() for the count and the wording.
    int MessageBox(void*, const wchar_t* text, const wchar_t* caption, unsigned) override {
        boxes.push_back(QString::fromWCharArray(caption) + ": " + QString::fromWCharArray(text));
        return IDOK;
    }
    QStringList boxes;
};

// HostProject is cleared both before and after each test, so documents loaded by one test never
// reach the next.
class TagbrowserTest : public ::testing::Test {
protected:
    void SetUp() override { HostProject::Clear(); }
    void TearDown() override {
        // The chooser is unset before the window goes, because tests point it at a local
        // FakeFileChooser, and an ASSERT that fails early would otherwise leave it pointing at a
        // dead object.
        SetFileChooser(nullptr);
        window.reset();
        HostProject::Clear();
    }
    // Each call replaces any earlier window with a fresh one, so a test that calls Start in a loop
    // begins each case with an empty box list; Pump lets queued events run before anything is
    // checked.
    void Start(const TagBrowserWindow::StartFiles& files) {
        window = std::make_unique<BoxNotingWindow>(ModuleEntryPoints::Linked());
        window->Open(files);
        window->show();
        uitest::Pump();
    }
    // The cast holds because Start only ever creates a BoxNotingWindow; calling this before Start
    // dereferences null.
    QStringList& Boxes() { return static_cast<BoxNotingWindow*>(window.get())->boxes; }
    ScratchDir scratch;
    std::unique_ptr<TagBrowserWindow> window;
};

// The filter line a tab's toolbar carries.
QLineEdit* FilterOf(QToolBar* bar) {
    // Found by its object name "tabFilter"; a null bar gives null, so the caller's ASSERT reports
    // it instead of crashing.
    return bar ? bar->findChild<QLineEdit*>("tabFilter") : nullptr;
}

// Names of the items below parent, as shown.
std::vector<std::wstring> Shown(CTagTreeWnd* tree, HTREEITEM parent) {
    // Unlike Listing, this reads the tree control's displayed items, column 0, so it shows the
    // order the user sees after a sort.
    CCustomTreeChildCtrlFast& items = tree->GetColumnTree().GetTreeCtrl();
    std::vector<std::wstring> names;
    for (HTREEITEM at = items.GetChildItem(parent); at; at = items.GetNextSiblingItem(at))
        names.push_back(items.GetItemText(at, 0));
    return names;
}

// Whether a node's own name holds key.
bool Matches(CTagTreeWnd* tree, unsigned n, CTagNode* node, const char* key) {
    // The name is read through the handle that row n belongs to (m_Items[n].HandleIndex), so nodes
    // from different sources use their own handle; the match is a case-insensitive substring test.
    CTagHandle* handle = tree->m_Handles[tree->m_Items[n].HandleIndex].Handle;
    const wchar_t* name = handle->GetNameTextRef(node);
    return name && QString::fromWCharArray(name).contains(key, Qt::CaseInsensitive);
}

// Whether listed row n is a match, lies below one, or leads to a listed one.
bool NearAMatch(CTagTreeWnd* tree, unsigned n, const char* key) {
    // First pass: row n itself or one of its ancestors matches, so the row is a match or lies
    // below one.
    for (CTagNode* at = tree->m_Nodes[n]; at; at = CTagHandle::GetParent(at))
        if (Matches(tree, n, at, key)) return true;
    // Second pass: some listed row m, or one of its ancestors, is row n's node, and m's own node
    // matches, so row n is on the path down to a match; this costs m_Count squared, which small
    // samples allow.
    for (unsigned m = 0; m < tree->m_Count; ++m)
        for (CTagNode* at = tree->m_Nodes[m]; at; at = CTagHandle::GetParent(at))
            if (at == tree->m_Nodes[n] && Matches(tree, m, tree->m_Nodes[m], key)) return true;
    return false;
}

bool SortedNoCase(const std::vector<std::wstring>& names) {
    // std::is_sorted rejects only a pair where the later name comes first, so equal neighbours, or
    // names that differ only in case, still pass.
    return std::is_sorted(names.begin(), names.end(),
                          [](const std::wstring& a, const std::wstring& b) {
                              return QString::fromStdWString(a).compare(QString::fromStdWString(b),
                                                                        Qt::CaseInsensitive) < 0;
                          });
}

TEST_F(TagbrowserTest, SavingAndReopeningGivesTheSameTrees) {
    TagBrowserWindow::StartFiles files;
    files.Project = Wide(kSource + "/samples/bottling_project/BottlingLine.project");
    files.Device = L"PLC_Capper_02";
    files.Import = Wide(kSource + "/samples/bottling_line.xml");
    files.Tables = {Wide(kSource + "/tests/document/data/plant.xml"),
                    Wide(kSource + "/tests/document/data/pumps.xml")};
    Start(files);
    auto codesys = Listing(window->CodesysView()->GetTagTreeWnd());
    auto imported = Listing(window->ImportTagView()->GetTagTreeWnd());
    // Only the number of table rows is kept to compare after reopening.
    unsigned tables = window->KezTagView()->GetTagTreeWnd()->m_Count;
    ASSERT_FALSE(codesys.empty());
    ASSERT_FALSE(imported.empty());
    ASSERT_GT(tables, 0u);
    std::wstring device = GetCodesysDoc()->m_DeviceName;
    EXPECT_EQ(L"PLC_Capper_02", device);
    // Tables just read are in step with their files, since the time they were read.
    ASSERT_EQ(2u, GetKEZTagDocList()->size());
    // Taken before the save, so the comparison after reopening shows that the sync time comes back
    // from the project file and is not set anew.
    const std::wstring syncText = GetKEZTagDocList()->at(0)->m_SyncText;
    EXPECT_EQ(1, GetKEZTagDocList()->at(0)->m_SyncStatus);
    EXPECT_EQ(8u, syncText.size()); // HH:MM:SS

    std::string path = scratch / "plant.tbp";
    ASSERT_TRUE(window->SaveProject(path));
    // A new project must empty the CODESYS tree and the table list, or the equal results after
    // reopening would prove nothing.
    window->NewProject();
    EXPECT_EQ(0u, window->CodesysView()->GetTagTreeWnd()->m_Count);
    EXPECT_TRUE(GetKEZTagDocList()->empty());

    ASSERT_TRUE(window->OpenProject(path));
    EXPECT_EQ(codesys, Listing(window->CodesysView()->GetTagTreeWnd()));
    EXPECT_EQ(imported, Listing(window->ImportTagView()->GetTagTreeWnd()));
    EXPECT_EQ(tables, window->KezTagView()->GetTagTreeWnd()->m_Count);
    EXPECT_EQ(device, GetCodesysDoc()->m_DeviceName);
    ASSERT_EQ(2u, GetKEZTagDocList()->size());
    // Tables come back in the order they were given at start, each named after its file's stem.
    EXPECT_EQ(L"plant", GetKEZTagDocList()->at(0)->m_RootText);
    EXPECT_EQ(L"pumps", GetKEZTagDocList()->at(1)->m_RootText);
    EXPECT_EQ(1, GetKEZTagDocList()->at(0)->m_SyncStatus);
    EXPECT_EQ(syncText, GetKEZTagDocList()->at(0)->m_SyncText);
}

TEST_F(TagbrowserTest, BrokenProjectFilesChangeNothing) {
    TagBrowserWindow::StartFiles files;
    files.Symbols = Wide(kSource + "/samples/bottling_line.xml");
    Start(files);
    CTagHandle* handle = GetCodesysDoc()->GetTagHandle();
    ASSERT_NE(nullptr, handle);
    std::string good = scratch / "good.tbp";
    ASSERT_TRUE(window->SaveProject(good));
    std::string data;
    {
        // The good project is read back byte for byte so that each broken variant differs from a
        // readable file in one way only.
        std::ifstream in(good, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Variants that splice at this point keep everything before the first "size=" record and
    // replace the record that follows.
    size_t record = data.find("size=");
    ASSERT_NE(std::string::npos, record);
    const std::pair<const char*, std::string> cases[] = {
        {"not a project", "hello\r\n"},
        {"empty", ""},
        {"cut inside the record", data.substr(0, data.size() - 100)},
        {"size beyond the end", data.substr(0, record) + "size=99999999\r\nxx\r\n"},
        {"negative size", data.substr(0, record) + "size=-5\r\n"},
        {"unknown line", data + "Bogus=1\r\n"},
        {"second CODESYS document", data + "document codesys\r\n"},
    };
    // One Content is reused for every case; a failed read must leave it with no CODESYS document
    // and no tables.
    HostProject::Content content;
    for (const auto& c : cases) {
        std::string path = scratch / "bad.tbp";
        std::ofstream(path, std::ios::binary) << c.second;
        std::string error;
        EXPECT_FALSE(HostProject::Read(path, window->GarbageFolder(), content, error)) << c.first;
        EXPECT_FALSE(error.empty()) << c.first;
        EXPECT_FALSE(content.Codesys) << c.first;
        EXPECT_TRUE(content.Tables.empty()) << c.first;
    }
    // The live document's handle is unchanged, so failed reads never touched what is open.
    EXPECT_EQ(handle, GetCodesysDoc()->GetTagHandle());
    std::string error;
    EXPECT_FALSE(
        HostProject::Read(scratch / "missing.tbp", window->GarbageFolder(), content, error));
}

TEST_F(TagbrowserTest, ReferenceBoxDecodesTheRecord) {
    TagBrowserWindow::StartFiles files;
    files.Symbols = Wide(kSource + "/samples/bottling_line.xml");
    Start(files);
    // A known tag gives CODESYSCheckMem 1, and the report quotes the tag path inside the decoded
    // record.
    QString out = window->CheckReference("CODESYS@Application.GVL_IO.iStartButton");
    EXPECT_TRUE(out.contains("CODESYSCheckMem: 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("request code  0xA3")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"Application.GVL_IO.iStartButton\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("TryGetAddress: 0")) << out.toStdString();
    // A path that names no tag gives CODESYSCheckMem 0.
    out = window->CheckReference("CODESYS@Application.nothing");
    EXPECT_TRUE(out.contains("CODESYSCheckMem: 0")) << out.toStdString();
}

#ifdef TEST_ADDRESS_LIB
TEST_F(TagbrowserTest, TagTableAddressesThroughTheConfiguredLibrary) {
    // The variable is set only around Start and removed right after it; the address check that
    // follows still works, so the library is taken up while the window starts, and later tests
    // never see the setting.
    qputenv("TAGBROWSER_ADDRESS_LIBRARY", TEST_ADDRESS_LIB);
    TagBrowserWindow::StartFiles files;
    files.Tables = {Wide(kSource + "/tests/document/data/plant.xml")};
    Start(files);
    qunsetenv("TAGBROWSER_ADDRESS_LIBRARY");
    QString out = window->CheckReference("plant.axis.position");
    EXPECT_TRUE(out.contains("TryGetAddress: 1 \"D402\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("CODESYSCheckMem: 0")) << out.toStdString(); // not a CODESYS tag
}
#endif

TEST_F(TagbrowserTest, TagListKeepsThePickedFileInTheImportTagList) {
    Start({});
    uitest::FakeFileChooser chooser;
    chooser.answers = {{Wide(kSource + "/tests/document/data/pumps.xml")}};
    SetFileChooser(&chooser);
    QAction* tagList = nullptr;
    // Found by its menu text, including the & mnemonic; the last match wins.
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == "Tag &List...") tagList = a;
    ASSERT_NE(nullptr, tagList);
    unsigned listed = 0;
    // trigger() blocks while the modal dialog is open, so the work is done in this callback; an
    // ASSERT in it leaves only the lambda, not the test.
    uitest::WhenDialogShows([&](QDialog* dialog) {
        auto* tagListDialog = dynamic_cast<CCodesysImportDialog*>(dialog);
        ASSERT_NE(nullptr, tagListDialog);
        // The import command takes the chooser's single answer, pumps.xml, and fills the dialog's
        // tree.
        tagListDialog->OnCommand(CCommandToolBar::CMD_IMPORT);
        listed = tagListDialog->m_pTree->m_Count;
        dialog->accept();
    });
    tagList->trigger();
    SetFileChooser(nullptr);
    EXPECT_GT(listed, 0u);
    ASSERT_EQ(1u, GetImportTagDocList()->size());
    // IsEmpty(0) returning 0 means the kept import document holds tags; ImportTagClearAll then
    // drops it so it does not outlive the test.
    EXPECT_EQ(0, GetImportTagDocList()->front()->IsEmpty(0));
    ImportTagClearAll();
}

TEST_F(TagbrowserTest, FilesNamedWithoutOptionOpenByTheirKind) {
    TagBrowserWindow::StartFiles files;
    // No file is marked by an option: the symbol file goes to the CODESYS tree, the two .keztag
    // files become tables in the given order, and the nodeset and the CSV file are each logged as
    // an OPC UA load.
    files.Named = {Wide(kSource + "/samples/bottling_line.xml"),
                   Wide(kSource + "/samples/tag_tables/filler.keztag"),
                   Wide(kSource + "/samples/machine_nodeset.xml"),
                   Wide(kSource + "/samples/machine_tags.csv"),
                   Wide(kSource + "/samples/tag_tables/palletizer.keztag")};
    Start(files);
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('\n').toStdString();
    EXPECT_GT(window->CodesysView()->GetTagTreeWnd()->m_Count, 100u);
    ASSERT_EQ(2u, GetKEZTagDocList()->size());
    EXPECT_EQ(L"filler", GetKEZTagDocList()->at(0)->m_RootText);
    EXPECT_EQ(L"palletizer", GetKEZTagDocList()->at(1)->m_RootText);
    int opcuaLoads = 0;
    for (const QString& line : window->MessageLog())
        opcuaLoads += line.startsWith("OPC UA: loaded");
    EXPECT_EQ(2, opcuaLoads);
    // Nothing in the list is loaded into the second CODESYS document.
    EXPECT_TRUE(GetCodesysDoc2()->IsEmpty(0));
}

TEST_F(TagbrowserTest, ANamedFileThatCannotBeReadGetsABoxWithTheReason) {
    std::ofstream(scratch / "notes.txt") << "shopping list\n";
    std::ofstream(scratch / "other.xml") << "<?xml version=\"1.0\"?>\n<Config a=\"1\"/>\n";
    // Stops inside <TypeList>, so the parse fails partway and the box must cite a line.
    std::ofstream(scratch / "cut.keztag")
        << "<?xml version=\"1.0\"?>\n<Symbolconfiguration>\n  <TypeList>\n";
    // A folder whose name ends in .xml checks that the kind is judged by what is on disk and not
    // by the extension alone.
    std::filesystem::create_directory(scratch / "folder.xml");
    const std::pair<std::string, const char*> cases[] = {
        {scratch / "missing.xml", "No such file."},
        {scratch / "missing.keztag", "No such file."},
        {scratch / "folder.xml", "Not a file."},
        {scratch / "notes.txt", "Not an XML file."},
        {scratch / "other.xml", "The root element <Config> is neither"},
        {scratch / "cut.keztag", "(line "},
    };
    for (const auto& c : cases) {
        TagBrowserWindow::StartFiles files;
        files.Named = {Wide(c.first)};
        Start(files);
        // Each unreadable file gives exactly one box, with caption KEZScreen, the path, and the
        // reason text listed beside the case.
        ASSERT_EQ(1, Boxes().size()) << c.first;
        const QString box = Boxes().front();
        EXPECT_TRUE(box.startsWith("KEZScreen: Could not load " + QString::fromStdString(c.first)))
            << box.toStdString();
        EXPECT_TRUE(box.contains(c.second)) << box.toStdString();
        EXPECT_TRUE(GetKEZTagDocList()->empty()) << c.first;
        EXPECT_TRUE(GetCodesysDoc()->IsEmpty(0)) << c.first;
    }
}

TEST_F(TagbrowserTest, EveryTabFiltersAndSortsThroughItsWindow) {
    TagBrowserWindow::StartFiles files;
    files.Symbols = Wide(kSource + "/samples/bottling_line.xml");
    files.Import = Wide(kSource + "/samples/bottling_line.xml");
    files.Tables = {Wide(kSource + "/samples/tag_tables/filler.keztag"),
                    Wide(kSource + "/samples/tag_tables/palletizer.keztag")};
    Start(files);
    // Each tab is reached through its own toolbar and tree, with a key known to match some rows of
    // that tab's sample.
    struct Tab {
        QToolBar* bar;
        CTagTreeWnd* tree;
        const char* key;
    } tabs[] = {
        {window->CodesysView()->GetToolBar(), window->CodesysView()->GetTagTreeWnd(), "start"},
        {window->ImportTagView()->GetToolBar(), window->ImportTagView()->GetTagTreeWnd(), "Recipe"},
        {window->KezTagView()->GetToolBar(), window->KezTagView()->GetTagTreeWnd(), "axis"},
    };
    for (const Tab& tab : tabs) {
        QLineEdit* line = FilterOf(tab.bar);
        ASSERT_NE(nullptr, line) << tab.key;
        const unsigned all = tab.tree->m_Count;
        // Typing key by key goes through the line edit's text-change path, as a user would.
        QTest::keyClicks(line, tab.key);
        uitest::Pump();
        EXPECT_GT(tab.tree->m_Count, 0u) << tab.key;
        EXPECT_LT(tab.tree->m_Count, all) << tab.key;
        // What stays is each match with the path down to it and what lies below it.
        for (unsigned n = 0; n < tab.tree->m_Count; ++n)
            EXPECT_TRUE(NearAMatch(tab.tree, n, tab.key)) << tab.key << " row " << n;
        line->clear();
        uitest::Pump();
        // Clearing the filter must bring back every row counted before it.
        EXPECT_EQ(all, tab.tree->m_Count) << tab.key;

        // A header click sorts each source's levels, a second one turns the order round.
        HTREEITEM root = tab.tree->GetColumnTree().GetTreeCtrl().GetChildItem(TVI_ROOT);
        ASSERT_NE(nullptr, root);
        emit tab.tree->headerItemClicked(0);
        root = tab.tree->GetColumnTree().GetTreeCtrl().GetChildItem(TVI_ROOT);
        // Only the children of the first top-level row are checked, once ascending after the first
        // click and once descending after the second; the second check tests the reversed list for
        // ascending order.
        std::vector<std::wstring> level1 = Shown(tab.tree, root);
        EXPECT_TRUE(SortedNoCase(level1)) << tab.key;
        emit tab.tree->headerItemClicked(0);
        root = tab.tree->GetColumnTree().GetTreeCtrl().GetChildItem(TVI_ROOT);
        level1 = Shown(tab.tree, root);
        EXPECT_TRUE(SortedNoCase({level1.rbegin(), level1.rend()})) << tab.key;
    }

    // The tag tables keep their status words on their root rows while filtered.
    CTagTreeWnd* tables = window->KezTagView()->GetTagTreeWnd();
    QTest::keyClicks(FilterOf(window->KezTagView()->GetToolBar()), "axis");
    uitest::Pump();
    CCustomTreeChildCtrlFast& rows = tables->GetColumnTree().GetTreeCtrl();
    HTREEITEM table = rows.GetChildItem(TVI_ROOT);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(L"palletizer", std::wstring(rows.GetItemText(table, 0))); // the filler has no axis
    // Column 3 of the table's root row still begins with its sync status while the filter hides
    // the filler.
    EXPECT_EQ(0u, std::wstring(rows.GetItemText(table, 3)).find(L"In sync ["));

    // An import by the view lists the new source under the typed key, in the picked order.
    CTagTreeWnd* codesys = window->CodesysView()->GetTagTreeWnd();
    // With "Button" typed, importing the same symbol file again must keep the filter and list only
    // rows that fit it, so no "Recipe" row may appear.
    QTest::keyClicks(FilterOf(window->CodesysView()->GetToolBar()), "Button");
    uitest::Pump();
    uitest::FakeFileChooser chooser;
    chooser.answers = {{Wide(kSource + "/samples/bottling_line.xml")}};
    SetFileChooser(&chooser);
    window->CodesysView()->OnCommand(CCodesysView::ID_SYMBOL_IMPORT);
    uitest::Pump();
    EXPECT_EQ(L"Button", codesys->m_Filter);
    for (const std::wstring& name : Listing(codesys))
        EXPECT_EQ(std::wstring::npos, name.find(L"Recipe"));
}

TEST(CheckMemRecordTest, DescribesAndRefuses) {
    // The record is passed as given; the test checks only what the describer reports for it.
    const unsigned char ok[] = {0xE3, 14, 80, 4, 0, 'a', '.', 'b', 0};
    std::string text = DescribeCheckMemRecord(ok, sizeof ok);
    EXPECT_NE(std::string::npos, text.find("0xE3 (plain)")) << text;
    EXPECT_NE(std::string::npos, text.find("type index    14")) << text;
    EXPECT_NE(std::string::npos, text.find("\"a.b\"")) << text;
    // Four bytes are refused outright as too short.
    EXPECT_EQ("record too short", DescribeCheckMemRecord(ok, 4));
    EXPECT_NE(std::string::npos,
              DescribeCheckMemRecord(ok, sizeof ok - 1).find("does not match")); // L says 4
}

TEST_F(TagbrowserTest, HostAnswersTextsAndLogsMessages) {
    Start({});
    // The buffer is filled with 'x' first, so a text written without a terminator would show as
    // trailing x's; EXPECT_STREQ stops at the first NUL.
    std::wstring buffer(HostTextRoom, L'x');
    EXPECT_EQ(
        1, window->Send(UM_GET_TEXT_EX, TEXTEX_COMMENT, reinterpret_cast<HostLParam>(&buffer[0])));
    EXPECT_STREQ(L"Comment", buffer.c_str());
    EXPECT_EQ(HostText(UM_GET_TEXT, TEXT_NAME), L"Name");
    EXPECT_EQ(HostText(UM_GET_TEXT, TEXTEX_UNKNOWN), L""); // numbered for the other message

    // The account command only posts a message, so the test finds it in the host's message log
    // after a pump.
    window->CodesysView()->OnCommand(CCodesysView::ID_ACCOUNT);
    uitest::Pump();
    bool logged = false;
    for (const QString& line : window->MessageLog())
        logged = logged || line.startsWith("posted UM_ACCOUNT_SETTING");
    EXPECT_TRUE(logged);
}

TEST_F(TagbrowserTest, ClosedTabsComeBackFromTheViewMenu) {
    Start({});
    CCodesysChildFrame* frame = window->Frame(1);
    ASSERT_NE(nullptr, frame);
    // Closing takes the frame out of the MDI area, but the object itself survives and can be shown
    // again.
    frame->close();
    uitest::Pump();
    EXPECT_EQ(nullptr, frame->mdiArea());
    window->ShowFrame(1);
    uitest::Pump();
    // ShowFrame(1) puts the same frame back into the window's MDI area and shows it.
    EXPECT_EQ(window->GetMdiArea(), frame->mdiArea());
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(TagbrowserTest, Screenshot) {
    TagBrowserWindow::StartFiles files;
    files.Project = Wide(kSource + "/samples/bottling_project/BottlingLine.project");
    files.Named = {Wide(kSource + "/samples/tag_tables/filler.keztag"),
                   Wide(kSource + "/samples/tag_tables/palletizer.keztag")};
    Start(files);
    // A fixed size keeps the captured layout the same from run to run.
    window->resize(1100, 700);
    uitest::Pump();
    EXPECT_SEEN(uitest::Look(window.get(), "tagbrowser"), (QStringList{"Name", "Type", "Comment"}),
                (QStringList{"Application", "GVL_IO", "iStartButton"}));
    // Frame 1 is the tag-table tab; it is brought forward so that the second capture shows the
    // tables' columns and rows.
    window->ShowFrame(1);
    uitest::Pump();
    EXPECT_SEEN(uitest::Look(window.get(), "tagbrowser_tables"),
                (QStringList{"Name", "Type", "Address", "Comment"}),
                (QStringList{"filler", "running", "valves[1]"}));
}

} // namespace
