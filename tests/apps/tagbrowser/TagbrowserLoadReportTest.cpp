// The demo host and what loads leave out: the Messages line after each load, the "Load
// report" window (View menu, double-click on that line), and the reason of a failed load
// in its box.
#include "ArchiveBuilder.h"
#include "CCodesysView.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "HostProject.h"
#include "LoadReportWindow.h"
#include "ModuleEntryPoints.h"
#include "TagBrowserWindow.h"
#include "UiTestUtil.h"
#include "ViewTestUtil.h"

#include <QAction>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

using testsupport::ScratchDir;
using uitest::Wide;

namespace {

// Tests the demo host's report of what each load left out. Each fixture test builds a
// TagBrowserWindow over the linked entry points, opens start files, then reads the Messages log
// and walks the report window's tree. One test feeds a truncated symbol file through a fake file
// chooser and catches the message box. The last test drives a LoadReportWindow on its own, with no
// host. It checks the note text, replacement of a source by its key, the cap on listed examples,
// and Forget.
const std::string kSource = TAGSYMBOLS_SOURCE_DIR;
// Seven rows: two tags, five rows left out for four reasons.
const std::string kLeftOut = kSource + "/tests/apps/data/ua_left_out.csv";

class TagbrowserLoadReportTest : public ::testing::Test {
protected:
    void SetUp() override { HostProject::Clear(); }
    // The window is destroyed before the project is cleared, so every test starts with no window
    // and an empty HostProject.
    void TearDown() override {
        window.reset();
        HostProject::Clear();
    }
    // Loads run during Open; pumping afterwards lets queued UI work finish before the test reads
    // the log or the tree.
    void Start(const TagBrowserWindow::StartFiles& files) {
        window = std::make_unique<TagBrowserWindow>(ModuleEntryPoints::Linked());
        window->Open(files);
        window->show();
        uitest::Pump();
    }
    // Returns the first log line containing part, or an empty QString, so a missing line fails the
    // later contains/endsWith checks on empty text.
    QString LoggedLine(const QString& part) const {
        for (const QString& line : window->MessageLog())
            if (line.contains(part)) return line;
        return QString();
    }
    // Texts of the report window's items, depth first, indented by level.
    QStringList ReportItems() const {
        QStringList items;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            items << QString(depth * 2, ' ') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        QTreeWidget* tree = window->LoadReportView()->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return items;
    }
    ScratchDir scratch;
    std::unique_ptr<TagBrowserWindow> window;
};

TEST_F(TagbrowserLoadReportTest, EachLoadSaysWhatItShowsAndLeftOut) {
    TagBrowserWindow::StartFiles files;
    files.Symbols = Wide(kSource + "/samples/bottling_line.xml");
    files.OpcUa = {Wide(kLeftOut)};
    Start(files);
    const QString codesys = LoggedLine("CODESYS Symbols (bottling_line.xml): ");
    EXPECT_TRUE(codesys.contains(" tags shown, ")) << codesys.toStdString();
    const QString opcua = LoggedLine("OPC UA ua_left_out.csv: ");
    EXPECT_TRUE(opcua.endsWith(": 2 tags shown, 5 left out (double-click for the load report)"))
        << opcua.toStdString();

    const QStringList items = ReportItems();
    const QString all = items.join('\n');
    EXPECT_TRUE(items.contains("OPC UA ua_left_out.csv: 2 tags shown")) << all.toStdString();
    EXPECT_TRUE(all.contains("  2 rows (csv-unknown-type): ")) << all.toStdString();
    EXPECT_TRUE(items.contains("    Motor_Torque (line 3)")) << all.toStdString();
    EXPECT_TRUE(items.contains("    Valve_Angle (line 8)")) << all.toStdString();
    // A row with an empty name is listed as "(no name)" with its line.
    EXPECT_TRUE(items.contains("    (no name) (line 5)")) << all.toStdString();

    // The window opens from the View menu and from a double-click on that line.
    EXPECT_FALSE(window->LoadReportView()->isVisible());
    QPlainTextEdit* log = nullptr;
    // The log is found by its text, not by name; if several edits match, the last one wins.
    for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
        if (edit->toPlainText().contains(opcua)) log = edit;
    ASSERT_NE(nullptr, log);
    QTextBlock block = log->document()->findBlock(0);
    // Finds the block whose whole text equals the OPC UA line, so the double-click lands on that
    // line and no other.
    while (block.isValid() && block.text() != opcua)
        block = block.next();
    ASSERT_TRUE(block.isValid());
    // The cursor is scrolled into view before its rect is taken, so the click point lies inside
    // the viewport.
    log->ensureCursorVisible();
    QTextCursor cursor(block);
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
    uitest::Pump();
    const QPoint at = log->cursorRect(cursor).center();
    QTest::mouseDClick(log->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    uitest::Pump();
    EXPECT_TRUE(window->LoadReportView()->isVisible());
    // Hidden again so the menu action is seen to show the window itself.
    window->LoadReportView()->hide();
    // The action is matched by its text with the mnemonic ampersand; every matching action is
    // triggered.
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == "&Load report") a->trigger();
    EXPECT_TRUE(window->LoadReportView()->isVisible());
    window->LoadReportView()->resize(820, 440);
    uitest::Pump();
    EXPECT_FALSE(uitest::SaveShot(window->LoadReportView(), "tagbrowser_load_report").isEmpty());
}

TEST_F(TagbrowserLoadReportTest, AFailedImportsBoxGivesTheReasonWithItsPlace) {
    Start({});
    const std::string broken = scratch / "broken.xml";
    // Unclosed elements: the parser runs out of input and the load fails with a line position.
    std::ofstream(broken) << "<Symbolconfiguration>\n  <NodeList>\n    <Node name=\"a\">\n";
    uitest::FakeFileChooser chooser;
    chooser.answers = {{Wide(broken)}};
    // The import asks the chooser for a path and gets the broken file.
    SetFileChooser(&chooser);
    QString text;
    // The busy indicator may come up first: wait on for the box.
    std::function<void(QDialog*)> answer = [&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // Any other dialog, such as the busy indicator, re-arms the same handler for the next one;
        // answer is captured by reference and lives until the loop below ends.
        if (!box) return uitest::WhenDialogShows(answer);
        text = box->text();
        box->accept();
    };
    uitest::WhenDialogShows(answer);
    window->CodesysView()->OnCommand(CCodesysView::ID_SYMBOL_IMPORT);
    // At most 200 pumps; the loop stops as soon as the box has given its text.
    for (int i = 0; i < 200 && text.isEmpty(); ++i)
        uitest::Pump();
    // The chooser is a local that dies with this test, so the pointer is removed here.
    SetFileChooser(nullptr);
    EXPECT_TRUE(text.startsWith("Could not load into CODESYS Symbols")) << text.toStdString();
    // The box repeats the reason the document stored, which must not be empty.
    EXPECT_TRUE(text.contains(QString::fromStdString(GetCodesysDoc()->GetLoadError())))
        << text.toStdString();
    EXPECT_TRUE(text.contains("(line ")) << text.toStdString();
    EXPECT_FALSE(GetCodesysDoc()->GetLoadError().empty());
}

TEST(LoadReportWindowTest, SourcesAreReplacedByKeyAndForgotten) {
    LoadReportWindow report(nullptr);
    static const LoadReport::Reason kWhy = {"why", LoadItemKind::Variable, "Why."};
    LoadReport some;
    for (int i = 0; i < 7; ++i)
        some.Add(&kWhy, "v" + std::to_string(i), i + 1, 2);
    EXPECT_EQ("A: 3 tags shown, 7 left out (double-click for the load report)",
              report.Note("a", "A", 3, some).toStdString());
    // Key "a" again replaces the first source; an empty report gives 0 left out and no
    // double-click hint.
    EXPECT_EQ("A: 4 tags shown, 0 left out", report.Note("a", "A", 4, LoadReport()).toStdString());
    report.Note("b", "B", 1, some);
    ASSERT_EQ(2, report.Tree()->topLevelItemCount());
    // The replaced source keeps its place, and with nothing left out it has no reason rows under
    // it.
    EXPECT_EQ("A: 4 tags shown", report.Tree()->topLevelItem(0)->text(0).toStdString());
    QTreeWidgetItem* reason = report.Tree()->topLevelItem(1)->child(0);
    ASSERT_EQ(6, reason->childCount()); // five examples and the rest counted
    EXPECT_EQ("v0 (line 1, column 2)", reason->child(0)->text(0).toStdString());
    // Five examples are listed, so the sixth child counts the rest: 7 - 5 = 2.
    EXPECT_EQ("... 2 more", reason->child(5)->text(0).toStdString());
    // Forgetting by key removes that source's item and leaves B's.
    report.Forget("a");
    EXPECT_EQ(1, report.Tree()->topLevelItemCount());
}

} // namespace
