// Templates, frames and the module's start-up: InitCodesysDLL registers the three
// templates, frames live as tabs, a user's close hides them, activation changes and file
// commands reach the host.
#include "ArchiveBuilder.h"
#include "BusyIndicator.h"
#include "CCodesysChildFrame.h"
#include "CCodesysDoc.h"
#include "CCodesysView.h"
#include "CEnMultiDocTemplate.h"
#include "CHostApplication.h"
#include "CImportTagChildFrame.h"
#include "CImportTagView.h"
#include "CKEZTagView.h"
#include "CSelDeviceDialogChooser.h"
#include "CTagTreeWnd.h"
#include "CodesysDocument.h"
#include "CodesysModule.h"
#include "DocumentRegistry.h"
#include "RecordingHost.h"
#include "UiTestUtil.h"
#include "ViewTestUtil.h"

#include <QMdiArea>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::RecordingHost;
using testsupport::ScopedHostWindow;

namespace {

// Host application that records templates instead of registering them and gives the test's MDI
// area to every frame that asks for one.
class TestApp : public CHostApplication {
public:
    std::vector<CEnMultiDocTemplate*> templates;
    QMdiArea* area = nullptr;
    void AddDocTemplate(CEnMultiDocTemplate* t) override { templates.push_back(t); }
    QMdiArea* GetMdiArea() override { return area; }
};

// Each test gets a visible tabbed MDI area and a fresh InitCodesysDLL run against the test
// application.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        area.setViewMode(QMdiArea::TabbedView);
        area.resize(800, 500);
        area.show();
        app.area = &area;
        // Must come before InitCodesysDLL, which registers its templates with the current host
        // application; with none set it adds nothing.
        SetHostApplication(&app);
        InitCodesysDLL();
    }
    void TearDown() override {
        // TearDown deletes only the frames still in the area; a test that takes a frame out of the
        // area must delete that frame itself.
        SetHostApplication(nullptr);
        for (QMdiSubWindow* w : area.subWindowList())
            delete w;
    }
    // Opens a new document from template n with no path, pumps events so the frame is set up, and
    // returns its frame; it returns null if opening failed or if the frame is not a
    // CCodesysChildFrame.
    CCodesysChildFrame* Open(int n) {
        CCodesysDoc* doc = GetCodesysDocTemplate(n)->OpenDocumentFile(nullptr, 1);
        uitest::Pump();
        return doc ? dynamic_cast<CCodesysChildFrame*>(GetCodesysDocTemplate(n)->GetFrame(doc))
                   : nullptr;
    }

    RecordingHost host;
    ScopedHostWindow scope{&host};
    TestApp app;
    QMdiArea area;
};

// Index 0 is the CODESYS view, 1 the tag-table view and 2 the imported-tag view; all three share
// resource 129 and the document class.
TEST_F(FrameTest, InitRegistersThreeTemplatesInOrder) {
    ASSERT_EQ(3u, app.templates.size());
    const char* views[] = {"CCodesysView", "CKEZTagView", "CImportTagView"};
    const char* frames[] = {"CCodesysChildFrame", "CCodesysChildFrame", "CImportTagChildFrame"};
    for (int n = 0; n < 3; ++n) {
        CEnMultiDocTemplate* t = app.templates[n];
        EXPECT_EQ(GetCodesysDocTemplate(n), t);
        EXPECT_EQ(129u, t->m_nIDResource);
        EXPECT_STREQ("CCodesysDoc", t->GetDocClass()->m_lpszClassName);
        EXPECT_STREQ(frames[n], t->GetFrameClass()->m_lpszClassName);
        EXPECT_STREQ(views[n], t->GetViewClass()->m_lpszClassName);
    }
    // The archive import asks through the dialog and shows the busy indicator.
    EXPECT_NE(nullptr, dynamic_cast<CSelDeviceDialogChooser*>(GetDeviceChooser()));
    EXPECT_NE(nullptr, dynamic_cast<CBusyDialogRunner*>(GetBusyRunner()));
    // A second call for the same application adds nothing; a new application gets the same
    // templates; without one nothing happens.
    InitCodesysDLL();
    // A second call for the same application registers nothing more.
    EXPECT_EQ(3u, app.templates.size());
    TestApp other;
    SetHostApplication(&other);
    InitCodesysDLL();
    // The new application receives the very same template pointers, so they are not created again.
    EXPECT_EQ(app.templates, other.templates);
    SetHostApplication(nullptr);
    InitCodesysDLL();
    // Puts the fixture's application back for the rest of the test.
    SetHostApplication(&app);
}

TEST_F(FrameTest, TemplatesOpenTheirViewsAsTabs) {
    // The picture shows the CODESYS sample under the titles a host gives.
    testsupport::ScratchDir garbage;
    // The sample goes into the shared document before any view opens, so the CODESYS tab has
    // symbols to show.
    ASSERT_EQ(1, GetCodesysDoc()->LoadFile(uitest::Wide(std::string(TAGSYMBOLS_SOURCE_DIR) +
                                                        "/samples/bottling_line.xml"),
                                           uitest::Wide(garbage.Path()), 0));
    uitest::EnglishHost english;
    ScopedHostWindow englishTexts{&english};
    CCodesysChildFrame* codesys = Open(0);
    CCodesysChildFrame* keztag = Open(1);
    CCodesysChildFrame* imported = Open(2);
    ASSERT_TRUE(codesys && keztag && imported);
    EXPECT_NE(nullptr, dynamic_cast<CCodesysView*>(codesys->widget()));
    EXPECT_NE(nullptr, dynamic_cast<CKEZTagView*>(keztag->widget()));
    EXPECT_NE(nullptr, dynamic_cast<CImportTagView*>(imported->widget()));
    EXPECT_NE(nullptr, dynamic_cast<CImportTagChildFrame*>(imported));
    EXPECT_EQ(3, area.subWindowList().size());
    // Fills the tree explicitly; opening the frame alone is not relied on to list the symbols.
    static_cast<CCodesysView*>(codesys->widget())->InitCodesysSymbolsTree();
    codesys->SetTitle(L"CODESYS");
    keztag->SetTitle(L"Tag Tables");
    imported->SetTitle(L"Imported Tags");
    area.setActiveSubWindow(codesys);
    uitest::Pump();
    EXPECT_SEEN(uitest::Look(&area, "frames_tabbed"), (QStringList{"Name", "Type", "Comment"}),
                QStringList());
    // The frames are deleted before Clear so no view outlives the tree it shows, and Clear keeps
    // the sample from reaching later tests.
    for (QMdiSubWindow* w : area.subWindowList())
        delete w;
    GetCodesysDoc()->Clear();
}

// A user's close on a tab only hides the frame and removes its tab; the host hears about it only
// when the last tab is gone.
TEST_F(FrameTest, ClosingTabsHidesFramesAndTellsTheHostWhenNoneIsLeft) {
    CCodesysChildFrame* first = Open(0);
    CCodesysChildFrame* second = Open(1);
    ASSERT_TRUE(first && second);
    QPointer<QWidget> view = first->widget();
    area.setActiveSubWindow(first);
    uitest::Pump();

    first->close();
    uitest::Pump();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(nullptr, first->mdiArea()); // its tab is gone
    EXPECT_EQ(1, area.subWindowList().size());
    EXPECT_EQ(second, area.activeSubWindow());
    // One tab is still open, so the host has not been told.
    EXPECT_TRUE(host.Find(UM_FRAME_TABS_EMPTY).empty());

    second->close();
    uitest::Pump();
    EXPECT_FALSE(second->isVisible());
    auto empty = host.Find(UM_FRAME_TABS_EMPTY);
    ASSERT_EQ(1u, empty.size());
    EXPECT_FALSE(empty[0].posted);
    // The message is sent, not posted, and carries the area's address in wParam.
    EXPECT_EQ(reinterpret_cast<HostWParam>(&area), empty[0].wParam);

    // Nothing was destroyed: the host shows the frame again.
    EXPECT_FALSE(view.isNull());
    // The same frame object can be added back, because closing it destroyed neither the frame nor
    // its view.
    area.addSubWindow(first);
    first->show();
    uitest::Pump();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(view.data(), first->widget());
    // second is no longer in the area, so the TearDown loop would not reach it; first was added
    // back and is deleted there.
    delete second;
}

// Hiding and showing the frame again keeps the 5 rows listed from a file written with 4 symbols.
TEST_F(FrameTest, ViewKeepsItsListingWhileHidden) {
    testsupport::ScratchDir scratch;
    std::filesystem::create_directories(scratch / "g");
    ASSERT_EQ(1, GetCodesysDoc()->LoadFile(
                     uitest::Wide(uitest::WriteSymbolFile(scratch / "a.xml", "A", 4)),
                     uitest::Wide(scratch / "g"), 0));
    CCodesysChildFrame* frame = Open(0);
    auto* view = dynamic_cast<CCodesysView*>(frame->widget());
    view->InitCodesysSymbolsTree();
    ASSERT_EQ(5u, view->GetTagTreeWnd()->m_Count);
    frame->close();
    uitest::Pump();
    area.addSubWindow(frame);
    frame->show();
    uitest::Pump();
    EXPECT_EQ(5u, view->GetTagTreeWnd()->m_Count);
    delete frame; // before the document goes
    // Empties the shared document so these symbols do not reach later tests.
    GetCodesysDoc()->Clear();
}

TEST_F(FrameTest, CanCloseDestroysTheFrame) {
    QPointer<CCodesysChildFrame> frame = Open(0);
    ASSERT_TRUE(frame);
    QPointer<QWidget> view = frame->widget();
    // With m_bCanClose set, close destroys the frame instead of hiding it.
    frame->m_bCanClose = 1;
    frame->close();
    uitest::Pump();
    // Objects removed with deleteLater are only freed by DeferredDelete events, so these are
    // delivered before the QPointer checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(host.Find(UM_FRAME_TABS_EMPTY).empty());
}

// In sub-window mode a close is ignored: the frame stays visible and stays in the area.
TEST_F(FrameTest, FrameOutsideATabGroupIgnoresTheClose) {
    area.setViewMode(QMdiArea::SubWindowView);
    CCodesysChildFrame* frame = Open(2);
    ASSERT_TRUE(frame);
    frame->close();
    uitest::Pump();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(&area, frame->mdiArea());
    EXPECT_TRUE(host.Find(UM_FRAME_TABS_EMPTY).empty());
}

TEST_F(FrameTest, SwitchingFramesPostsDeactivationOnce) {
    CCodesysChildFrame* first = Open(0);
    CCodesysChildFrame* second = Open(1);
    area.setActiveSubWindow(first);
    uitest::Pump();
    // Discards the messages from opening and the first activation, so only the switch between
    // frames is counted.
    host.messages.clear();

    area.setActiveSubWindow(second);
    uitest::Pump();
    auto posted = host.Find(UM_FRAME_DEACTIVATED);
    ASSERT_EQ(1u, posted.size());
    EXPECT_TRUE(posted[0].posted);
    // wParam holds the frame being left and lParam the frame being activated.
    EXPECT_EQ(reinterpret_cast<HostWParam>(static_cast<QMdiSubWindow*>(first)), posted[0].wParam);
    EXPECT_EQ(reinterpret_cast<HostLParam>(static_cast<QMdiSubWindow*>(second)), posted[0].lParam);
}

TEST_F(FrameTest, TitleSurvivesResizing) {
    CCodesysChildFrame* frame = Open(0);
    // SetTitle stores the title in m_strTitle; after a resize the window title is that stored text
    // again, even though setWindowTitle changed it in between.
    frame->SetTitle(L"CODESYS Symbols");
    EXPECT_EQ("CODESYS Symbols", frame->m_strTitle);
    frame->setWindowTitle("something else");
    frame->resize(frame->width() + 10, frame->height());
    EXPECT_EQ("CODESYS Symbols", frame->windowTitle());
}

// Each file command is handled by sending one message to the host with wParam 0; an unknown id
// returns 0 and sends nothing, so exactly five messages arrive.
TEST(CodesysDocTest, FileCommandsGoToTheHost) {
    RecordingHost host;
    ScopedHostWindow scope(&host);
    CCodesysDoc doc;
    EXPECT_TRUE(doc.OnNewDocument());
    const unsigned ids[] = {CCodesysDoc::ID_FILE_NEW, CCodesysDoc::ID_FILE_OPEN,
                            CCodesysDoc::ID_FILE_SAVE, CCodesysDoc::ID_FILE_SAVE_AS,
                            CCodesysDoc::ID_FILE_CLOSE};
    for (unsigned id : ids)
        EXPECT_EQ(1, doc.OnCmdMsg(id));
    EXPECT_EQ(0, doc.OnCmdMsg(1252));
    const unsigned expected[] = {UM_FILE_NEW, UM_FILE_OPEN, UM_FILE_SAVE, UM_FILE_SAVE_AS,
                                 UM_FILE_CLOSE};
    ASSERT_EQ(5u, host.messages.size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i], host.messages[i].number);
        EXPECT_FALSE(host.messages[i].posted);
        EXPECT_EQ(0u, host.messages[i].wParam);
    }
}

} // namespace
