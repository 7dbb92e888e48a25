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
#include <QMdiArea>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using testsupport::ScratchDir;
using uitest::Wide;

namespace {

const std::string kSource = TAGSYMBOLS_SOURCE_DIR;

// Every listed node's full name, in listing order: what a user sees of a tree window.
std::vector<std::wstring> Listing(CTagTreeWnd* tree) {
    std::vector<std::wstring> names;
    for (unsigned i = 0; i < tree->m_Count; ++i) {
        const wchar_t* name =
            tree->m_Handles.front().Handle->GetNameText(tree->m_Nodes[i], 1, nullptr, nullptr, 0);
        names.push_back(name ? name : L"?");
    }
    return names;
}

class TagbrowserTest : public ::testing::Test {
protected:
    void SetUp() override { HostProject::Clear(); }
    void TearDown() override {
        window.reset();
        HostProject::Clear();
    }
    void Start(const TagBrowserWindow::StartFiles& files) {
        window = std::make_unique<TagBrowserWindow>(ModuleEntryPoints::Linked());
        window->Open(files);
        window->show();
        uitest::Pump();
    }
    ScratchDir scratch;
    std::unique_ptr<TagBrowserWindow> window;
};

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
    unsigned tables = window->KezTagView()->GetTagTreeWnd()->m_Count;
    ASSERT_FALSE(codesys.empty());
    ASSERT_FALSE(imported.empty());
    ASSERT_GT(tables, 0u);
    std::wstring device = GetCodesysDoc()->m_DeviceName;
    EXPECT_EQ(L"PLC_Capper_02", device);
    // Tables just read are in step with their files, since the time they were read.
    ASSERT_EQ(2u, GetKEZTagDocList()->size());
    const std::wstring syncText = GetKEZTagDocList()->at(0)->m_SyncText;
    EXPECT_EQ(1, GetKEZTagDocList()->at(0)->m_SyncStatus);
    EXPECT_EQ(8u, syncText.size()); // HH:MM:SS

    std::string path = scratch / "plant.tbp";
    ASSERT_TRUE(window->SaveProject(path));
    window->NewProject();
    EXPECT_EQ(0u, window->CodesysView()->GetTagTreeWnd()->m_Count);
    EXPECT_TRUE(GetKEZTagDocList()->empty());

    ASSERT_TRUE(window->OpenProject(path));
    EXPECT_EQ(codesys, Listing(window->CodesysView()->GetTagTreeWnd()));
    EXPECT_EQ(imported, Listing(window->ImportTagView()->GetTagTreeWnd()));
    EXPECT_EQ(tables, window->KezTagView()->GetTagTreeWnd()->m_Count);
    EXPECT_EQ(device, GetCodesysDoc()->m_DeviceName);
    ASSERT_EQ(2u, GetKEZTagDocList()->size());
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
        std::ifstream in(good, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), {});
    }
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
    EXPECT_EQ(handle, GetCodesysDoc()->GetTagHandle());
    std::string error;
    EXPECT_FALSE(
        HostProject::Read(scratch / "missing.tbp", window->GarbageFolder(), content, error));
}

TEST_F(TagbrowserTest, ReferenceBoxDecodesTheRecord) {
    TagBrowserWindow::StartFiles files;
    files.Symbols = Wide(kSource + "/samples/bottling_line.xml");
    Start(files);
    QString out = window->CheckReference("CODESYS@Application.GVL_IO.iStartButton");
    EXPECT_TRUE(out.contains("CODESYSCheckMem: 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("request code  0xA3")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"Application.GVL_IO.iStartButton\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("TryGetAddress: 0")) << out.toStdString();
    out = window->CheckReference("CODESYS@Application.nothing");
    EXPECT_TRUE(out.contains("CODESYSCheckMem: 0")) << out.toStdString();
}

#ifdef TEST_ADDRESS_LIB
TEST_F(TagbrowserTest, TagTableAddressesThroughTheConfiguredLibrary) {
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
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == "Tag &List...") tagList = a;
    ASSERT_NE(nullptr, tagList);
    unsigned listed = 0;
    uitest::WhenDialogShows([&](QDialog* dialog) {
        auto* tagListDialog = dynamic_cast<CCodesysImportDialog*>(dialog);
        ASSERT_NE(nullptr, tagListDialog);
        tagListDialog->OnCommand(1252);
        listed = tagListDialog->m_pTree->m_Count;
        dialog->accept();
    });
    tagList->trigger();
    SetFileChooser(nullptr);
    EXPECT_GT(listed, 0u);
    ASSERT_EQ(1u, GetImportTagDocList()->size());
    EXPECT_EQ(0, GetImportTagDocList()->front()->IsEmpty(0));
    ImportTagClearAll();
}

TEST(CheckMemRecordTest, DescribesAndRefuses) {
    const unsigned char ok[] = {0xE3, 14, 80, 4, 0, 'a', '.', 'b', 0};
    std::string text = DescribeCheckMemRecord(ok, sizeof ok);
    EXPECT_NE(std::string::npos, text.find("0xE3 (plain)")) << text;
    EXPECT_NE(std::string::npos, text.find("type index    14")) << text;
    EXPECT_NE(std::string::npos, text.find("\"a.b\"")) << text;
    EXPECT_EQ("record too short", DescribeCheckMemRecord(ok, 4));
    EXPECT_NE(std::string::npos,
              DescribeCheckMemRecord(ok, sizeof ok - 1).find("does not match")); // L says 4
}

TEST_F(TagbrowserTest, HostAnswersTextsAndLogsMessages) {
    Start({});
    std::wstring buffer(HostTextRoom, L'x');
    EXPECT_EQ(1, window->Send(UM_GET_TEXT_EX, 3, reinterpret_cast<HostLParam>(&buffer[0])));
    EXPECT_STREQ(L"Comment", buffer.c_str());
    EXPECT_EQ(HostText(UM_GET_TEXT, 0), L"Name");
    // Every text number the module asks for has an English text.
    for (int n = 0; n <= 10; ++n)
        EXPECT_FALSE(HostText(UM_GET_TEXT, n).empty()) << n;
    for (int n = 2; n <= 12; ++n)
        EXPECT_FALSE(HostText(UM_GET_TEXT_EX, n).empty()) << n;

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
    frame->close();
    uitest::Pump();
    EXPECT_EQ(nullptr, frame->mdiArea());
    window->ShowFrame(1);
    uitest::Pump();
    EXPECT_EQ(window->GetMdiArea(), frame->mdiArea());
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(TagbrowserTest, Screenshot) {
    TagBrowserWindow::StartFiles files;
    files.Project = Wide(kSource + "/samples/bottling_project/BottlingLine.project");
    files.Tables = {Wide(kSource + "/tests/document/data/plant.xml")};
    Start(files);
    window->resize(1100, 700);
    uitest::Pump();
    EXPECT_FALSE(uitest::SaveShot(window.get(), "tagbrowser").isEmpty());
}

} // namespace
