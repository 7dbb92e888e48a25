// The demo host's OPC UA tab offscreen: both sample formats in one tree, what a selection
// tells the host, filter and sort by the user's hand, and bad files that change nothing.
#include "ArchiveBuilder.h"
#include "CTagTreeWnd.h"
#include "HostProject.h"
#include "ModuleEntryPoints.h"
#include "OpcUaSourcePane.h"
#include "TagBrowserWindow.h"
#include "UiTestUtil.h"
#include "ViewTestUtil.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using testsupport::ScratchDir;
using uitest::Wide;

namespace {

// Drives the demo host's OPC UA tab offscreen through its OpcUaSourcePane. Each test starts a
// TagBrowserWindow over the linked entry points with NodeSet XML and CSV files. It reads the
// listing back through the pane's CTagTreeWnd (m_Count, m_Nodes) and the handle's resolved names.
// The tests cover both formats merged under one Root.Objects, the selection text with bit and
// array subscript, filtering by typing, and sorting by header clicks. They also cover failed loads
// that keep tree, selection and filter, opening through the toolbar with a fake chooser, and the
// tab's place among the MDI windows.
const std::string kSource = TAGSYMBOLS_SOURCE_DIR;
const std::wstring kNodeSet = Wide(kSource + "/samples/machine_nodeset.xml");
const std::wstring kCsv = Wide(kSource + "/samples/machine_tags.csv");

// Every listed node's full name, in listing order.
std::vector<std::wstring> Listing(OpcUaSourcePane* pane) {
    std::vector<std::wstring> names;
    CTagTreeWnd* tree = pane->Tree();
    for (unsigned i = 0; i < tree->m_Count; ++i) {
        const wchar_t* name =
            pane->Handle().GetResolvedText(tree->m_Nodes[i], 1, nullptr, nullptr, 0, 0, 0);
        names.push_back(name ? name : L"?");
    }
    return names;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class TagbrowserOpcUaTest : public ::testing::Test {
protected:
    void SetUp() override { HostProject::Clear(); }
    // Tests point the chooser at a local that is already destroyed when TearDown runs, so it is
    // unset before anything else.
    void TearDown() override {
        SetFileChooser(nullptr);
        window.reset();
        HostProject::Clear();
    }
    OpcUaSourcePane* Start(std::vector<std::wstring> opcua) {
        window = std::make_unique<TagBrowserWindow>(ModuleEntryPoints::Linked());
        TagBrowserWindow::StartFiles files;
        files.OpcUa = std::move(opcua);
        window->Open(files);
        window->show();
        uitest::Pump();
        return window->OpcUaPane();
    }
    // Selects the node of a full name; false when it is not listed.
    bool Select(OpcUaSourcePane* pane, const std::wstring& name) {
        // Searches by the dotted full name with '.' as separator; only a SelectItem result of 1
        // counts as selected.
        CTagNode* node = pane->Handle().Search(name.c_str(), 0, 1, L'.');
        return node && pane->Tree()->SelectItem(node, 1) == 1;
    }
    bool Logged(const QString& part) const {
        for (const QString& line : window->MessageLog())
            if (line.contains(part)) return true;
        return false;
    }
    ScratchDir scratch;
    std::unique_ptr<TagBrowserWindow> window;
};

TEST_F(TagbrowserOpcUaTest, BothSampleFormatsShareOneTree) {
    OpcUaSourcePane* pane = Start({kNodeSet, kCsv});
    ASSERT_NE(nullptr, pane);
    // After the OPC UA files load, their frame is the active MDI window.
    EXPECT_EQ(window->OpcUaFrame(), window->GetMdiArea()->activeSubWindow());
    auto names = Listing(pane);
    // Both files hang under one Root.Objects: NodeSet nodes such as Press.Strokes and CSV rows
    // such as Conveyor_Run sit side by side.
    EXPECT_EQ(L"Root", names.at(0));
    EXPECT_EQ(L"Root.Objects", names.at(1));
    for (const wchar_t* name :
         {L"Root.Objects.Press.Strokes", L"Root.Objects.Press.Hydraulics.Valves[0]",
          L"Root.Objects.Conveyor_Run", L"Root.Objects.Filler_Count"})
        EXPECT_TRUE(Contains(names, name)) << QString::fromWCharArray(name).toStdString();
    // The columns: name, type and the node id as the file gives it.
    CTagNode* strokes = pane->Handle().Search(L"Root.Objects.Press.Strokes", 0, 1, L'.');
    ASSERT_TRUE(Select(pane, L"Root.Objects.Press.Strokes"));
    CCustomTreeChildCtrlFast& rows = pane->Tree()->GetColumnTree().GetTreeCtrl();
    // The row of the selected node is taken from m_Items at m_SelIndex; column 0 is the short
    // name, 1 the type, 2 the node id as written in the file.
    HTREEITEM item = pane->Tree()->m_Items[pane->Tree()->m_SelIndex].Item;
    ASSERT_EQ(strokes, pane->Tree()->GetSelectedNode());
    EXPECT_EQ(L"Strokes", std::wstring(rows.GetItemText(item, 0)));
    EXPECT_EQ(L"UInt32", std::wstring(rows.GetItemText(item, 1)));
    EXPECT_EQ(L"ns=1;s=Press.Strokes", std::wstring(rows.GetItemText(item, 2)));
}

TEST_F(TagbrowserOpcUaTest, SelectionShowsWhatTheHostReceives) {
    OpcUaSourcePane* pane = Start({kNodeSet, kCsv});
    ASSERT_TRUE(Select(pane, L"Root.Objects.Press.Strokes"));
    QString line = pane->SelectionText();
    // Fields of the selection text are separated by three spaces; the node id
    // "ns=1;s=Press.Strokes" appears here as "1:s:Press.Strokes".
    EXPECT_TRUE(line.startsWith("Root.Objects.Press.Strokes   type UInt32")) << line.toStdString();
    EXPECT_TRUE(line.contains("bits 0..31")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("node 1:s:Press.Strokes")) << line.toStdString();
    EXPECT_TRUE(Logged("OPC UA selection: " + line));

    // A bit of a word goes into the reference text.
    ASSERT_TRUE(pane->BitBox()->isEnabled());
    // Bit 5 of the word is appended to the name as ".5".
    pane->BitBox()->setValue(5);
    EXPECT_TRUE(pane->SelectionText().startsWith("Root.Objects.Press.Strokes.5   "))
        << pane->SelectionText().toStdString();

    // An array that the file does not expand: its subscript is picked, and the node id
    // carries it.
    ASSERT_TRUE(Select(pane, L"Root.Objects.Press.Hydraulics.Valves[0]"));
    // One subscript box shows and the second stays hidden for a one-dimensional array; its range
    // 0..7 is the array's bounds.
    QSpinBox* index = pane->IndexBox(0);
    ASSERT_FALSE(index->isHidden());
    EXPECT_TRUE(pane->IndexBox(1)->isHidden());
    EXPECT_EQ(0, index->minimum());
    EXPECT_EQ(7, index->maximum());
    index->setValue(3);
    line = pane->SelectionText();
    EXPECT_TRUE(line.startsWith("Root.Objects.Press.Hydraulics.Valves[3]   type Boolean   "
                                "array [0..7]"))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith("node 1:s:Press.Hydraulics.Valves[3]")) << line.toStdString();
    // The bit 5 picked on Strokes does not carry over: after the array is selected the bit box
    // reads -1.
    EXPECT_EQ(-1, pane->BitBox()->value());

    // A CSV row's node id.
    ASSERT_TRUE(Select(pane, L"Root.Objects.Conveyor_Speed"));
    EXPECT_TRUE(pane->SelectionText().contains("type Int16")) << line.toStdString();
    // CSV rows carry a node id of the "b" form, built from the row.
    EXPECT_TRUE(pane->SelectionText().endsWith("node 1:b:0x04000000"))
        << pane->SelectionText().toStdString();
}

TEST_F(TagbrowserOpcUaTest, TypingFiltersAndHeaderClicksSort) {
    OpcUaSourcePane* pane = Start({kNodeSet, kCsv});
    CTagTreeWnd* tree = pane->Tree();
    const unsigned all = tree->m_Count;
    // More than 20 rows, so a filter that drops some is seen in the count.
    ASSERT_GT(all, 20u);

    // A key matching nothing empties the listing and with it the selection and its text.
    QTest::keyClicks(pane->FilterEdit(), "zzq");
    EXPECT_EQ(0u, tree->m_Count);
    EXPECT_EQ(nullptr, tree->GetSelectedNode());
    EXPECT_TRUE(pane->SelectionText().isEmpty());

    pane->FilterEdit()->clear();
    // "Speed" keeps matches from both files: a CSV row and a NodeSet node deeper in the tree.
    QTest::keyClicks(pane->FilterEdit(), "Speed");
    auto kept = Listing(pane);
    EXPECT_TRUE(Contains(kept, L"Root.Objects.Conveyor_Speed"));
    EXPECT_TRUE(Contains(kept, L"Root.Objects.Conveyor.Belt.Speed"));
    EXPECT_FALSE(Contains(kept, L"Root.Objects.Press.Strokes"));
    EXPECT_LT(tree->m_Count, all);

    pane->FilterEdit()->clear(); // empty key: everything again
    EXPECT_EQ(all, tree->m_Count);

    // Objects' children in the order shown, after each click on the Name title.
    auto children = [&] {
        std::vector<std::wstring> names;
        for (const std::wstring& n : Listing(pane))
            if (n.rfind(L"Root.Objects.", 0) == 0 && n.find(L'.', 13) == std::wstring::npos)
                names.push_back(n.substr(13));
        return names;
    };
    auto loaded = children();
    auto* header = tree->GetColumnTree().findChild<QHeaderView*>();
    ASSERT_NE(nullptr, header);
    // Clicks 10 pixels into the Name section at half the header's height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionPosition(0) + 10, header->height() / 2));
    auto up = children();
    ASSERT_EQ(loaded.size(), up.size());
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end(), [](auto& a, auto& b) {
        return QString::fromStdWString(a).compare(QString::fromStdWString(b), Qt::CaseInsensitive) <
               0;
    }));
    // Ascending case-insensitive order that differs from the load order, so the click really
    // sorted.
    EXPECT_NE(loaded, up);
    // A second click on the same title reverses the order exactly.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionPosition(0) + 10, header->height() / 2));
    auto down = children();
    EXPECT_EQ(std::vector<std::wstring>(up.rbegin(), up.rend()), down);

    // A later load keeps the order picked.
    pane->Clear();
    EXPECT_EQ(0u, tree->m_Count);
    // Load returns 1 on success and 0 on failure, as the bad-file test shows.
    ASSERT_EQ(1, pane->Load(kCsv, ','));
    auto again = children();
    // Read backwards the names are ascending, so the descending order chosen before Clear is kept
    // for the new load.
    EXPECT_TRUE(std::is_sorted(again.rbegin(), again.rend(), [](auto& a, auto& b) {
        return QString::fromStdWString(a).compare(QString::fromStdWString(b), Qt::CaseInsensitive) <
               0;
    }));
}

TEST_F(TagbrowserOpcUaTest, BadFilesLeaveTheTreeAndTellWhy) {
    OpcUaSourcePane* pane = Start({kNodeSet});
    ASSERT_TRUE(Select(pane, L"Root.Objects.Press.Hydraulics.Valves[0]"));
    pane->IndexBox(0)->setValue(2);
    QTest::keyClicks(pane->FilterEdit(), "Press");
    // Selected again after the filter, so the state compared below is the filtered listing with
    // subscript 2 picked.
    ASSERT_TRUE(Select(pane, L"Root.Objects.Press.Hydraulics.Valves[0]"));
    const auto before = Listing(pane);
    const QString line = pane->SelectionText();

    const std::string notXml = scratch / "broken.xml";
    // Four failures: XML cut off mid-attribute, XML whose root is not a NodeSet, a list whose
    // header names Kind instead of Type, and a file that does not exist.
    std::ofstream(notXml, std::ios::binary) << "<UANodeSet><UAVariable NodeId=";
    const std::string noNodeSet = scratch / "other.xml";
    std::ofstream(noNodeSet, std::ios::binary) << "<?xml version=\"1.0\"?><Symbolconfiguration/>";
    const std::string badList = scratch / "list.csv";
    std::ofstream(badList, std::ios::binary) << "Identifiers,Address,Kind\nA,%MW0,INT\n";
    const struct {
        std::string path;
        // An empty reason is contained in any text, so only the list case checks a word of the
        // loader's reason.
        const char* reason; // part of the loader's reason
    } cases[] = {
        {notXml, ""},
        {noNodeSet, ""},
        {badList, "Type"},
        {scratch / "missing.xml", ""},
    };
    for (const auto& c : cases) {
        QString caption, text;
        // Re-armed for each case; any dialog other than a message box fails the test.
        uitest::WhenDialogShows([&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(nullptr, box);
            caption = box->windowTitle();
            text = box->text();
            box->accept();
        });
        EXPECT_EQ(0, pane->Load(Wide(c.path), ',')) << c.path;
        EXPECT_EQ("KEZScreen", caption) << c.path;
        EXPECT_TRUE(text.contains(QString::fromStdString(c.path))) << text.toStdString();
        // The box holds both the path and the handle's load error, which must be non-empty.
        EXPECT_TRUE(text.contains(QString::fromUtf8(pane->Handle().GetLoadError())))
            << text.toStdString();
        EXPECT_NE('\0', pane->Handle().GetLoadError()[0]) << c.path;
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        // Each failed load leaves the listing, the selection text and the filter key as they were.
        EXPECT_EQ(before, Listing(pane)) << c.path;
        EXPECT_EQ(line, pane->SelectionText()) << c.path;
        EXPECT_EQ("Press", pane->FilterEdit()->text());
    }
    EXPECT_TRUE(Logged("OPC UA: Could not load " + QString::fromStdString(badList)));
}

TEST_F(TagbrowserOpcUaTest, ToolbarOpensThroughTheChooser) {
    OpcUaSourcePane* pane = Start({});
    EXPECT_EQ(0u, pane->Tree()->m_Count);
    // A list written with semicolons, under a name that does not end in .csv.
    const std::string list = scratch / "tags.txt";
    // Semicolon-separated and not named .csv, so the pane's separator, not the file name, decides
    // how it is read.
    std::ofstream(list, std::ios::binary) << "Identifiers;Address;Type\nPump_On;%MX0.1;BOOL\n";
    uitest::FakeFileChooser chooser;
    // Answers are used in order: the NodeSet, the list, then an empty answer that acts as a
    // cancel.
    chooser.answers = {{kNodeSet}, {Wide(list)}, {}};
    SetFileChooser(&chooser);
    auto trigger = [&](const QString& text) {
        for (QAction* a : pane->findChildren<QAction*>())
            if (a->text() == text) return a->trigger(), true;
        return false;
    };
    ASSERT_TRUE(trigger("Open NodeSet..."));
    EXPECT_TRUE(Contains(Listing(pane), L"Root.Objects.Press.Strokes"));
    // Set before the CSV is opened because the list uses semicolons.
    pane->SetSeparator(';');
    EXPECT_EQ(';', pane->Separator());
    ASSERT_TRUE(trigger("Open CSV list..."));
    auto names = Listing(pane);
    EXPECT_TRUE(Contains(names, L"Root.Objects.Press.Strokes")); // loads add up
    EXPECT_TRUE(Contains(names, L"Root.Objects.Pump_On"));
    // Two file openings so far, each with its own filter: XML for the NodeSet, CSV for the list.
    ASSERT_EQ(2u, chooser.filters.size());
    EXPECT_NE(std::wstring::npos, chooser.filters[0].find(L"*.xml"));
    EXPECT_NE(std::wstring::npos, chooser.filters[1].find(L"*.csv"));
    // The cancelled open leaves the listing unchanged.
    ASSERT_TRUE(trigger("Open NodeSet...")); // cancelled
    EXPECT_EQ(names, Listing(pane));
    ASSERT_TRUE(trigger("Clear"));
    EXPECT_EQ(0u, pane->Tree()->m_Count);
    // Clear empties both the tree and the handle's store.
    EXPECT_EQ(0u, pane->Handle().Size());
}

TEST_F(TagbrowserOpcUaTest, StartSeparatorIsTheToolbarsToo) {
    const std::string list = scratch / "tabs.csv";
    std::ofstream(list, std::ios::binary) << "Identifiers\tAddress\tType\nTab_Tag\t%MW0\tINT\n";
    window = std::make_unique<TagBrowserWindow>(ModuleEntryPoints::Linked());
    TagBrowserWindow::StartFiles files;
    files.OpcUa = {Wide(list)};
    // The separator given at start becomes the pane's own, as the toolbar would set it.
    files.OpcUaSeparator = '\t';
    window->Open(files);
    OpcUaSourcePane* pane = window->OpcUaPane();
    EXPECT_EQ('\t', pane->Separator());
    bool listed = false;
    for (const std::wstring& name : Listing(pane))
        listed = listed || name.find(L".Tab_Tag") != std::wstring::npos;
    EXPECT_TRUE(listed);
}

TEST_F(TagbrowserOpcUaTest, ClosedTabComesBackFourth) {
    Start({kNodeSet});
    QMdiArea* area = window->GetMdiArea();
    auto tabs = area->subWindowList();
    // The OPC UA frame is the last of the four MDI windows.
    ASSERT_EQ(4, tabs.size());
    EXPECT_EQ(window->OpcUaFrame(), tabs.back());
    window->NewProject(); // the module's views are made again; the OPC UA tab stays last
    tabs = area->subWindowList();
    ASSERT_EQ(4, tabs.size());
    EXPECT_EQ(window->OpcUaFrame(), tabs.back());
    // The OPC UA nodes survive NewProject.
    EXPECT_GT(window->OpcUaPane()->Tree()->m_Count, 0u);

    // Closing only hides the frame: the same frame object is shown again and made active by
    // ShowOpcUaFrame.
    window->OpcUaFrame()->close();
    uitest::Pump();
    EXPECT_FALSE(window->OpcUaFrame()->isVisible());
    window->ShowOpcUaFrame();
    uitest::Pump();
    EXPECT_TRUE(window->OpcUaFrame()->isVisible());
    EXPECT_EQ(window->OpcUaFrame(), area->activeSubWindow());
}

TEST_F(TagbrowserOpcUaTest, Screenshot) {
    OpcUaSourcePane* pane = Start({kNodeSet, kCsv});
    window->resize(1100, 700);
    // Subscript 3 of Valves is picked before the window is captured.
    ASSERT_TRUE(Select(pane, L"Root.Objects.Press.Hydraulics.Valves[0]"));
    pane->IndexBox(0)->setValue(3);
    uitest::Pump();
    EXPECT_SEEN(uitest::Look(window.get(), "tagbrowser_opcua"),
                (QStringList{"Name", "Type", "Node ID"}), (QStringList{"Root", "Objects"}));
}

} // namespace
