/*
 * The host's main window for the tag module. It is a tabbed MDI area holding up to three module
 * frames and an OPC UA tab, with a message log dock and a tag reference dock. It registers itself
 * as the module's host window and application. Calls from the module arrive through Send (handled
 * at once) or Post (queued), and both go to HandleMessage. Open, OpenProject and NewProject all
 * run DestroyViews, then load or clear the module's documents, then run CreateViews, so the trees
 * are built from what was just loaded. A dlopen'd address library is handed to every tag-table
 * document.
 */
#include "TagBrowserWindow.h"

#include "CCodesysChildFrame.h"
#include "CCodesysDoc.h"
#include "CCodesysImportDialog.h"
#include "CCodesysView.h"
#include "CDeviceChooser.h"
#include "CEnMultiDocTemplate.h"
#include "CImportTagView.h"
#include "CKEZTagView.h"
#include "CTagLib.h"
#include "CTagTreeWnd.h"
#include "CTagTreeWndCodesys.h"
#include "CTagTreeWndKezTag.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "HostExports.h"
#include "HostProject.h"
#include "HostTexts.h"
#include "LoadReportWindow.h"
#include "OpcUaSourcePane.h"
#include "SourceFile.h"
#include "TabFilter.h"
#include "TagSharing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTime>
#include <QVBoxLayout>

#include <cwchar>
#include <dlfcn.h>
#include <memory>

namespace {

// Names used only in the log lines that HandleMessage writes; a message not listed here logs as
// "message".
const char* MessageName(unsigned message) {
    switch (message) {
    case UM_KEZTAG_ASSIGN_DOC:
        return "UM_KEZTAG_ASSIGN_DOC";
    case UM_TAGTREE_SELCHANGED:
        return "UM_TAGTREE_SELCHANGED";
    case UM_CODESYS_DOC_CHANGED:
        return "UM_CODESYS_DOC_CHANGED";
    case UM_IMPORT_TAG_DOC_CHANGED:
        return "UM_IMPORT_TAG_DOC_CHANGED";
    case UM_KEZTAG_LIST_CHANGED:
        return "UM_KEZTAG_LIST_CHANGED";
    case UM_KEZTAG_IMPORT:
        return "UM_KEZTAG_IMPORT";
    case UM_KEZTAG_AUTOSYNC:
        return "UM_KEZTAG_AUTOSYNC";
    case UM_KEZTAG_AUTOSYNC_ON:
        return "UM_KEZTAG_AUTOSYNC_ON";
    case UM_TAG_SHARING_LOADED:
        return "UM_TAG_SHARING_LOADED";
    case UM_ACCOUNT_SETTING:
        return "UM_ACCOUNT_SETTING";
    case UM_FRAME_DEACTIVATED:
        return "UM_FRAME_DEACTIVATED";
    case UM_FRAME_TABS_EMPTY:
        return "UM_FRAME_TABS_EMPTY";
    case UM_FILE_NEW:
        return "UM_FILE_NEW";
    case UM_FILE_OPEN:
        return "UM_FILE_OPEN";
    case UM_FILE_SAVE:
        return "UM_FILE_SAVE";
    case UM_FILE_SAVE_AS:
        return "UM_FILE_SAVE_AS";
    case UM_FILE_CLOSE:
        return "UM_FILE_CLOSE";
    default:
        return "message";
    }
}

// Titles by template index, used for the frame titles and View menu entries. Entries 0 and 2 are
// also the load-report keys for the CODESYS and imported documents.
const char* kFrameTitles[3] = {"CODESYS Symbols", "Tag Tables", "Imported Tags"};

// Picks the controller with a given name (the first when none has it) without asking.
class NamedDeviceChooser : public CDeviceChooser {
public:
    explicit NamedDeviceChooser(const std::wstring& name) : m_Name(name) {}
    // The loop does not stop at a match, so sel ends at the last controller whose name equals
    // m_Name. With no match, sel keeps whatever the caller passed in. It returns 1 without showing
    // anything.
    int ChooseDevice(const VZDeviceArray& devices, int& sel) override {
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].ControllerName == m_Name) sel = static_cast<int>(i);
        return 1;
    }

private:
    std::wstring m_Name;
};

// completeBaseName drops the folder and only the last suffix, so "/data/line.v2.keztag" gives
// "line.v2".
std::wstring BaseName(const std::wstring& path) {
    return QFileInfo(QString::fromStdWString(path)).completeBaseName().toStdWString();
}

} // namespace

TagBrowserWindow::TagBrowserWindow(const ModuleEntryPoints& entry)
    : m_Entry(entry), m_GarbageDir(QDir::tempPath() + "/tagbrowser-XXXXXX") {
    setWindowTitle("Tag Browser");
    resize(1100, 700);
    // m_Garbage stays empty when the working folder could not be made, and every load is handed
    // that empty path.
    m_Garbage = m_GarbageDir.isValid() ? m_GarbageDir.path().toStdWString() : std::wstring();
    m_pArea = new QMdiArea(this);
    m_pArea->setViewMode(QMdiArea::TabbedView);
    m_pArea->setTabsClosable(true);
    m_pArea->setDocumentMode(true);
    setCentralWidget(m_pArea);
    BuildDocks();
    // The load report is created after BuildDocks because WatchLog needs m_pLog. It is created
    // before BuildOpcUaFrame and BuildMenus, whose handlers use it.
    m_pLoadReport = new LoadReportWindow(this);
    m_pLoadReport->WatchLog(m_pLog);
    BuildOpcUaFrame();
    BuildMenus();
    SetHostWindow(this);
    SetHostApplication(this);
    // By this point the host window and application are registered.
    if (m_Entry.InitCodesysDLL) m_Entry.InitCodesysDLL();
    QSettings settings("TagSymbols", "tagbrowser");
    // The environment variable wins over the saved setting. When both are empty, no library is
    // loaded.
    QString library = qEnvironmentVariable("TAGBROWSER_ADDRESS_LIBRARY",
                                           settings.value("addressLibrary").toString());
    if (!library.isEmpty()) LoadAddressLibrary(library);
    statusBar()->showMessage(m_Garbage.empty() ? "No working folder: loads will fail"
                                               : "Working folder " + m_GarbageDir.path());
}

TagBrowserWindow::~TagBrowserWindow() {
    delete m_pOpcUaFrame; // a closed tab may have left the area
    // The frames are deleted before the host project is cleared and before the host registrations
    // are withdrawn.
    DestroyViews();
    // The module's lists keep their documents until someone clears them; the host's
    // project goes with its window.
    HostProject::Clear();
    SetHostApplication(nullptr);
    SetHostWindow(nullptr);
}

void TagBrowserWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&New", QKeySequence::New, this, [this] { NewProject(); });
    file->addAction("&Open...", QKeySequence::Open, this, [this] {
        QString path = QFileDialog::getOpenFileName(this, "Open project", QString(),
                                                    "Tag browser project (*.tbp)");
        if (!path.isEmpty()) OpenProject(path.toStdString());
    });
    file->addAction("&Save", QKeySequence::Save, this, [this] {
        // Save without a project path asks for one first; cancelling the dialog saves nothing.
        // ChooseSaveTarget stores the chosen path even if the save that follows fails.
        if (m_ProjectPath.empty() && !ChooseSaveTarget()) return;
        SaveProject(m_ProjectPath);
    });
    file->addAction("Save &As...", QKeySequence::SaveAs, this, [this] {
        if (ChooseSaveTarget()) SaveProject(m_ProjectPath);
    });
    file->addSeparator();
    file->addAction("E&xit", QKeySequence::Quit, this, &QWidget::close);
    QMenu* view = menuBar()->addMenu("&View");
    for (int n = 0; n < 3; ++n)
        view->addAction(kFrameTitles[n], this, [this, n] { ShowFrame(n); });
    view->addAction("OPC UA", this, [this] { ShowOpcUaFrame(); });
    view->addSeparator();
    view->addAction("&Load report", this, [this] {
        m_pLoadReport->show();
        m_pLoadReport->raise();
    });
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->addAction("Tag &List...", this, [this] { RunTagList(); });
    QMenu* settings = menuBar()->addMenu("&Settings");
    settings->addAction("&Address library...", this, [this] {
        QString path = QFileDialog::getOpenFileName(this, "Address library", QString(),
                                                    "Shared library (*.so*)");
        if (path.isEmpty()) return;
        QSettings("TagSymbols", "tagbrowser").setValue("addressLibrary", path);
        LoadAddressLibrary(path);
    });
}

void TagBrowserWindow::BuildDocks() {
    auto* logDock = new QDockWidget("Messages", this);
    logDock->setObjectName("messagesDock");
    m_pLog = new QPlainTextEdit(logDock);
    m_pLog->setReadOnly(true);
    // Only the last 2000 lines are kept; older lines drop off the top.
    m_pLog->setMaximumBlockCount(2000);
    logDock->setWidget(m_pLog);
    addDockWidget(Qt::BottomDockWidgetArea, logDock);

    auto* refDock = new QDockWidget("Tag reference", this);
    refDock->setObjectName("referenceDock");
    auto* box = new QWidget(refDock);
    auto* layout = new QVBoxLayout(box);
    m_pReference = new QLineEdit(box);
    m_pReference->setObjectName("reference");
    m_pReference->setPlaceholderText("CODESYS@Application.GVL_IO.iStartButton");
    auto* buttons = new QHBoxLayout;
    auto* check = new QPushButton("Check", box);
    check->setObjectName("check");
    auto* use = new QPushButton("Use selection", box);
    buttons->addWidget(check);
    buttons->addWidget(use);
    m_pRecord = new QPlainTextEdit(box);
    m_pRecord->setObjectName("record");
    m_pRecord->setReadOnly(true);
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    m_pRecord->setFont(mono);
    layout->addWidget(new QLabel("Reference", box));
    layout->addWidget(m_pReference);
    layout->addLayout(buttons);
    layout->addWidget(m_pRecord, 1);
    refDock->setWidget(box);
    addDockWidget(Qt::RightDockWidgetArea, refDock);
    // The trees get most of the room.
    resizeDocks({logDock}, {130}, Qt::Vertical);
    resizeDocks({refDock}, {300}, Qt::Horizontal);
    connect(check, &QPushButton::clicked, this,
            [this] { m_pRecord->setPlainText(CheckReference(m_pReference->text())); });
    // Pressing Return in the reference line runs the same check as the button.
    connect(m_pReference, &QLineEdit::returnPressed, check, &QPushButton::click);
    connect(use, &QPushButton::clicked, this, [this] { UseSelection(); });
}

void TagBrowserWindow::BuildOpcUaFrame() {
    m_pOpcUa = new OpcUaSourcePane(this, [this](const QString& line) { Log(line); });
    // Each OPC UA load records the tag count and the loader's report under the file's path in the
    // load report, and logs the resulting line.
    m_pOpcUa->SetLoadedHook([this](const QString& path) {
        Log(m_pLoadReport->Note(path, "OPC UA " + QFileInfo(path).fileName(),
                                LoadReportWindow::CountTags(&m_pOpcUa->Handle()),
                                m_pOpcUa->Handle().GetLoadReport()));
    });
    // Created without a parent and only added to the area. Closing its tab can take it out of the
    // area, so ShowOpcUaFrame adds it again when needed.
    m_pOpcUaFrame = new QMdiSubWindow;
    m_pOpcUaFrame->setObjectName("opcuaFrame");
    m_pOpcUaFrame->setWidget(m_pOpcUa);
    m_pOpcUaFrame->setWindowTitle("OPC UA");
    m_pArea->addSubWindow(m_pOpcUaFrame);
    m_pOpcUaFrame->show();
}

void TagBrowserWindow::ShowOpcUaFrame() {
    // A frame whose tab was closed has no area until it is added again.
    if (!m_pOpcUaFrame->mdiArea()) m_pArea->addSubWindow(m_pOpcUaFrame);
    m_pOpcUaFrame->show();
    m_pArea->setActiveSubWindow(m_pOpcUaFrame);
}

void TagBrowserWindow::AddDocTemplate(CEnMultiDocTemplate* docTemplate) {
    // Templates are kept in the order added. CreateViews uses the first three, and their order
    // gives each frame its kFrameTitles entry.
    m_Templates.push_back(docTemplate);
}

void TagBrowserWindow::CreateViews() {
    for (int n = 0; n < 3 && n < static_cast<int>(m_Templates.size()); ++n) {
        // One new, empty document per template. A template that yields none is skipped, and its
        // m_Frames entry keeps the null value DestroyViews left.
        CCodesysDoc* doc = m_Templates[n]->OpenDocumentFile(nullptr, 1);
        if (!doc) continue;
        m_Frames[n] = dynamic_cast<CCodesysChildFrame*>(m_Templates[n]->GetFrame(doc));
        if (m_Frames[n]) m_Frames[n]->SetTitle(QString(kFrameTitles[n]).toStdWString().c_str());
        QWidget* view = doc->GetFirstView();
        // CImportTagView is tested before CCodesysView because it converts to CCodesysView (see
        // the static_cast below). Testing CCodesysView first would catch the import view as well.
        if (auto* codesys = dynamic_cast<CImportTagView*>(view))
            m_pImportView = codesys;
        else if (auto* codesysView = dynamic_cast<CCodesysView*>(view))
            m_pCodesysView = codesysView;
        else if (auto* kez = dynamic_cast<CKEZTagView*>(view))
            m_pKezTagView = kez;
    }
    // Both CODESYS-style views get the working folder, the tag-sharing folder and this window
    // before their trees are initialised.
    std::wstring sharing = GetTagSharingFolder();
    for (CCodesysView* v : {m_pCodesysView, static_cast<CCodesysView*>(m_pImportView)}) {
        if (!v) continue;
        v->SetTRBGarbagePath(m_Garbage);
        v->SetWUNTagPath(sharing);
        v->SetProjectTreeWnd(this);
        v->EnableAccountSetting(true);
        v->InitCodesysSymbolsTree();
    }
    if (m_pKezTagView) {
        m_pKezTagView->SetTRBGarbagePath(m_Garbage);
        m_pKezTagView->EnableAutoSyncIcon(true);
        m_pKezTagView->InitKEZTagSymbolsTree();
    }
    // Every tab filters and sorts; the OPC UA pane has its own line.
    for (CCodesysView* v : {m_pCodesysView, static_cast<CCodesysView*>(m_pImportView)})
        if (auto* tree = v ? dynamic_cast<CTagTreeWndCodesys*>(v->GetTagTreeWnd()) : nullptr)
            TabFilter::Attach(v->GetToolBar(), tree,
                              [tree] { return tree->UpdateCodesysTree(nullptr, 2); });
    // The tag-table view re-lists through UpdateKezTagTree rather than UpdateCodesysTree.
    if (auto* tree = m_pKezTagView
                         ? dynamic_cast<CTagTreeWndKezTag*>(m_pKezTagView->GetTagTreeWnd())
                         : nullptr)
        TabFilter::Attach(m_pKezTagView->GetToolBar(), tree,
                          [tree] { return tree->UpdateKezTagTree(nullptr, 2); });
    // The OPC UA tab stays after the module's three.
    if (m_pOpcUaFrame->mdiArea() && !m_pOpcUaFrame->isHidden()) {
        // Removing and adding it again makes it the last subwindow, and so the last tab. A hidden
        // or closed OPC UA frame is left where it is.
        m_pArea->removeSubWindow(m_pOpcUaFrame);
        m_pArea->addSubWindow(m_pOpcUaFrame);
        m_pOpcUaFrame->show();
    }
    if (m_Frames[0]) m_pArea->setActiveSubWindow(m_Frames[0]);
}

void TagBrowserWindow::DestroyViews() {
    // The frame is taken by reference so that each entry is nulled as it is deleted. The view
    // pointers are nulled afterwards, so no code reaches a deleted view before CreateViews runs.
    for (CCodesysChildFrame*& frame : m_Frames) {
        if (!frame) continue;
        // The tree's symbols are deleted before the frame, while the view still exists. An import
        // view also matches this cast.
        if (auto* view = dynamic_cast<CCodesysView*>(frame->widget()))
            view->GetTagTreeWnd()->DeleteSymbols();
        if (auto* view = dynamic_cast<CKEZTagView*>(frame->widget()))
            view->GetTagTreeWnd()->DeleteSymbols();
        delete frame;
        frame = nullptr;
    }
    m_pCodesysView = nullptr;
    m_pKezTagView = nullptr;
    m_pImportView = nullptr;
}

void TagBrowserWindow::ShowFrame(int n) {
    CCodesysChildFrame* frame = Frame(n);
    if (!frame) return;
    if (!frame->mdiArea()) m_pArea->addSubWindow(frame);
    frame->show();
    m_pArea->setActiveSubWindow(frame);
}

void TagBrowserWindow::Open(const StartFiles& given) {
    // The views are destroyed first, so each document is loaded before CreateViews builds a tree
    // for it.
    DestroyViews();
    StartFiles files = given;
    std::vector<std::pair<std::wstring, QString>> refused;
    // Symbol configuration, tool project and host project each keep only the last file named. Tag
    // tables and OPC UA sources collect every file named. Refused files are reported only after
    // every load.
    for (const std::wstring& path : given.Named) {
        QString why;
        switch (SourceFile::KindOf(path, why)) {
        case SourceFile::Kind::SymbolConfiguration:
            files.Symbols = path;
            break;
        case SourceFile::Kind::TagTable:
            files.Tables.push_back(path);
            break;
        case SourceFile::Kind::NodeSet:
        case SourceFile::Kind::CsvList:
            files.OpcUa.push_back(path);
            break;
        case SourceFile::Kind::ToolProject:
            files.Project = path;
            break;
        case SourceFile::Kind::HostProject:
            files.HostProject = QString::fromStdWString(path).toStdString();
            break;
        case SourceFile::Kind::Unknown:
            refused.emplace_back(path, why);
            break;
        }
    }
    // The host project is applied before the other loads, so later loads are applied on top of
    // what it set. A read error only warns, and the rest of the start-up goes on.
    if (!files.HostProject.empty()) {
        HostProject::Content content;
        std::string error;
        if (HostProject::Read(files.HostProject, m_Garbage, content, error)) {
            HostProject::Apply(content);
            m_ProjectPath = files.HostProject;
        } else {
            QMessageBox::warning(this, "KEZScreen", QString::fromStdString(error));
        }
    }
    if (!files.Project.empty()) {
        // The current chooser is swapped for one that picks files.Device without asking and is
        // restored right after the load. This keeps the change limited to this single load.
        CDeviceChooser* dialog = GetDeviceChooser();
        NamedDeviceChooser named(files.Device);
        SetDeviceChooser(&named);
        GetCodesysDoc()->LoadVZProjectFile(files.Project, m_Garbage, nullptr);
        SetDeviceChooser(dialog);
    }
    // Tool-project results are noted without a message box. A failure here is only logged, through
    // NoteLoad.
    if (!files.Project.empty()) NoteLoad(kFrameTitles[0], kFrameTitles[0], *GetCodesysDoc(), false);
    if (!files.Symbols.empty()) {
        if (GetCodesysDoc()->LoadFile(files.Symbols, m_Garbage, 0) == 1)
            NoteLoad(kFrameTitles[0], kFrameTitles[0], *GetCodesysDoc(), false);
        else
            NotLoaded(files.Symbols, SourceFile::WhyNotLoaded(files.Symbols, *GetCodesysDoc()));
    }
    if (!files.Import.empty()) {
        if (GetCodesysDoc2()->LoadFile(files.Import, m_Garbage, 0) == 1)
            NoteLoad(kFrameTitles[2], kFrameTitles[2], *GetCodesysDoc2(), false);
        else
            NotLoaded(files.Import, SourceFile::WhyNotLoaded(files.Import, *GetCodesysDoc2()));
    }
    // Each table loads on its own, so one failure does not stop the others.
    for (const std::wstring& table : files.Tables) {
        QString failure;
        if (CodesysDocument* doc = LoadTagTable(table, &failure))
            PushAndReplaceKEZTagDoc(doc);
        else
            NotLoaded(table, failure);
    }
    for (const auto& [path, why] : refused)
        NotLoaded(path, why);
    // Every document in the tag-table list gets the current library, however it got into the list.
    ApplyAddressLibrary();
    CreateViews();
    // The OPC UA sources load after CreateViews. The separator is set once for all of them.
    if (!files.OpcUa.empty()) m_pOpcUa->SetSeparator(files.OpcUaSeparator);
    for (const std::wstring& path : files.OpcUa)
        m_pOpcUa->Load(path, files.OpcUaSeparator);
    // Started on OPC UA sources alone: their tab is the one to look at.
    if (!files.OpcUa.empty() && files.Project.empty() && files.Symbols.empty() &&
        files.Import.empty() && files.Tables.empty() && files.HostProject.empty())
        m_pArea->setActiveSubWindow(m_pOpcUaFrame);
}

HostResult TagBrowserWindow::Send(unsigned message, HostWParam wParam, HostLParam lParam) {
    if (message == UM_GET_TEXT || message == UM_GET_TEXT_EX) {
        // For the text requests, lParam is a caller buffer of HostTextRoom wide characters. A null
        // buffer returns 0.
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        if (!buffer) return 0;
        std::wstring text = HostText(message, static_cast<int>(wParam));
        // Text is cut to HostTextRoom - 1 characters so the copied terminator still fits. With a
        // room of 256 and 300 characters of text, 255 characters and a null are written.
        text.resize(std::min<size_t>(text.size(), HostTextRoom - 1));
        std::wmemcpy(buffer, text.c_str(), text.size() + 1);
        return 1;
    }
    // Every other message is handled before Send returns, and Send always answers 1.
    HandleMessage(message, wParam, lParam, false);
    return 1;
}

int TagBrowserWindow::Post(unsigned message, HostWParam wParam, HostLParam lParam) {
    // The message is handled later by the event loop with posted set to true. Post returns 1 at
    // once, whatever the handling does.
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { HandleMessage(message, wParam, lParam, true); },
        Qt::QueuedConnection);
    return 1;
}

// The parent argument is ignored; the box always belongs to this window. A null caption becomes
// "KEZScreen" and a null text becomes empty.
int TagBrowserWindow::MessageBox(void*, const wchar_t* text, const wchar_t* caption,
                                 unsigned style) {
    QMessageBox box(this);
    box.setWindowTitle(QString::fromWCharArray(caption ? caption : L"KEZScreen"));
    box.setText(QString::fromWCharArray(text ? text : L""));
    // The style follows the Windows layout: the icon lies in bits 4 to 7 and the buttons in bits 0
    // to 3. Any combination not tested here shows OK alone with no icon.
    unsigned icon = style & 0xF0;
    box.setIcon(icon == MB_ICONQUESTION      ? QMessageBox::Question
                : icon == MB_ICONEXCLAMATION ? QMessageBox::Warning
                : icon == MB_ICONINFORMATION ? QMessageBox::Information
                                             : QMessageBox::NoIcon);
    unsigned buttons = style & 0xF;
    if (buttons == MB_YESNO)
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    else if (buttons == MB_OKCANCEL)
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    else
        box.setStandardButtons(QMessageBox::Ok);
    Log("message box: " + box.text());
    // Any result other than Yes, No or Cancel, including OK, maps to IDOK.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

void TagBrowserWindow::Log(const QString& line) {
    m_pLog->appendPlainText(line);
}

void TagBrowserWindow::NotLoaded(const std::wstring& path, const QString& why) {
    const QString text = QString("Could not load %1:\n%2").arg(QString::fromStdWString(path), why);
    // The log gets one line with the newline replaced by a space; the box keeps two lines.
    Log(QString(text).replace('\n', ' '));
    MessageBox(this, text.toStdWString().c_str(), HostBoxCaption, MB_OK | MB_ICONEXCLAMATION);
}

QStringList TagBrowserWindow::MessageLog() const {
    // Empty lines are skipped, so blank log entries do not appear in the list.
    return m_pLog->toPlainText().split('\n', Qt::SkipEmptyParts);
}

void TagBrowserWindow::HandleMessage(unsigned message, HostWParam wParam, HostLParam lParam,
                                     bool posted) {
    // Each message is logged with its name and its number, wParam and lParam in hex before it is
    // handled. Messages without a case below are only logged.
    Log(QString("%1 %2 (0x%3) %4, %5")
            .arg(posted ? "posted" : "sent", MessageName(message))
            .arg(message, 0, 16)
            .arg(quintptr(wParam), 0, 16)
            .arg(qintptr(lParam), 0, 16));
    switch (message) {
    case UM_CODESYS_DOC_CHANGED:
        NoteLoad(kFrameTitles[0], kFrameTitles[0], *GetCodesysDoc(), true);
        break;
    case UM_IMPORT_TAG_DOC_CHANGED:
        NoteLoad(kFrameTitles[2], kFrameTitles[2], *GetCodesysDoc2(), true);
        break;
    case UM_KEZTAG_ASSIGN_DOC:
        // wParam carries the document and lParam an ASCII path. A null document is ignored, and a
        // null path gives an empty name.
        if (auto* doc = reinterpret_cast<CodesysDocument*>(wParam)) {
            const wchar_t* wide = CTagLib::Ascii2W(reinterpret_cast<const char*>(lParam));
            AdoptTagTable(doc, BaseName(wide ? wide : L""));
        }
        break;
    case UM_KEZTAG_IMPORT:
        ImportTagTables();
        break;
    case UM_FILE_NEW:
        NewProject();
        break;
    case UM_FILE_SAVE:
        // Same rule as the Save menu entry: with no path, the user is asked for one, and
        // cancelling saves nothing.
        if (!m_ProjectPath.empty() || ChooseSaveTarget()) SaveProject(m_ProjectPath);
        break;
    case UM_FILE_SAVE_AS:
        if (ChooseSaveTarget()) SaveProject(m_ProjectPath);
        break;
    default:
        break;
    }
}

void TagBrowserWindow::ImportTagTables() {
    // A cancelled dialog returns no paths, so nothing happens. Each path is loaded separately, and
    // a failure is reported without stopping the rest.
    QStringList paths = QFileDialog::getOpenFileNames(this, "Import tag tables", QString(),
                                                      "KEZTag File (*.keztag);;XML File (*.xml)");
    for (const QString& path : paths) {
        QString failure;
        if (CodesysDocument* doc = LoadTagTable(path.toStdWString(), &failure)) {
            PushAndReplaceKEZTagDoc(doc);
        } else {
            NotLoaded(path.toStdWString(), failure);
        }
    }
}

CodesysDocument* TagBrowserWindow::LoadTagTable(const std::wstring& path, QString* failure) {
    // The unique_ptr frees the document when the load fails. On success the caller takes ownership
    // through release().
    auto doc = std::make_unique<CodesysDocument>();
    const int loaded = doc->LoadFile(path, m_Garbage, 1);
    const QString name = QString::fromStdWString(BaseName(path));
    if (loaded != 1) {
        // The reason is read from the failed document before it is freed.
        if (failure) *failure = SourceFile::WhyNotLoaded(path, *doc);
        return nullptr;
    }
    // The load-report key is "table " plus the base name, so a table loaded again under the same
    // name replaces its earlier entry.
    Log(m_pLoadReport->NoteDocument("table " + name, QString("Tag table %1").arg(name), *doc));
    AdoptTagTable(doc.get(), BaseName(path));
    return doc.release();
}

void TagBrowserWindow::NoteLoad(const QString& key, const QString& view, const CodesysDocument& doc,
                                bool box) {
    QString title = view;
    // The file name is added when the document knows its source. For example, "CODESYS Symbols"
    // with source "/plc/io.xml" becomes "CODESYS Symbols (io.xml)".
    if (!doc.m_SourceFile.empty())
        title += " (" + QFileInfo(QString::fromStdWString(doc.m_SourceFile)).fileName() + ")";
    // A tag handle means the load succeeded, so it is recorded and logged under key.
    if (doc.GetTagHandle()) {
        Log(m_pLoadReport->NoteDocument(key, title, doc));
        return;
    }
    // Without a handle the earlier report under key is dropped. If there is also no failure text,
    // nothing else is reported.
    m_pLoadReport->Forget(key);
    const QString failure = LoadReportWindow::FailureText(doc);
    if (failure.isEmpty()) return; // cleared, or nothing chosen
    const QString text = QString("Could not load into %1:\n%2").arg(title, failure);
    Log(QString(text).replace('\n', ' '));
    // A box is shown only when box is true. HandleMessage passes true; Open passes false, since it
    // logs start-up results.
    if (box) MessageBox(nullptr, text.toStdWString().c_str(), HostBoxCaption, MB_ICONEXCLAMATION);
}

void TagBrowserWindow::AdoptTagTable(CodesysDocument* doc, const std::wstring& name) {
    // The base name becomes both the root text and the key name. The sync stamp is the current
    // time, such as "14:03:27".
    doc->m_RootText = name;
    doc->m_KeyName = name;
    doc->m_AddressLibrary = m_hAddressLibrary;
    doc->m_SyncStatus = 1;
    doc->m_SyncText = QTime::currentTime().toString("HH:mm:ss").toStdWString();
}

void TagBrowserWindow::RunTagList() {
    CCodesysImportDialog dialog(this);
    // The dialog starts from the last document in the import-tag list. When the list is empty, it
    // gets only the working folder.
    if (!GetImportTagDocList()->empty())
        dialog.SetCodesysDocument(GetImportTagDocList()->back(), m_Garbage);
    else
        dialog.m_WorkFolder = m_Garbage;
    dialog.resize(800, 600);
    // Cancelling, or accepting without changes, leaves the list as it was.
    if (dialog.exec() != QDialog::Accepted || !dialog.m_bModified) return;
    // The host keeps what the user picked in its import-tag list.
    CodesysDocument* picked = dialog.GetCodesysDocument();
    // An empty pick clears the list. Otherwise the list is cleared and a new document built from
    // the pick is pushed.
    if (picked->IsEmpty(0)) {
        ImportTagClearAll();
        Log("Tag List: import-tag list emptied");
        return;
    }
    ImportTagClearAll();
    PushAndReplaceImportTagDoc(new CodesysDocument(picked), nullptr);
    Log("Tag List: " + QString::fromStdWString(picked->m_SourceFile) +
        " kept in the import-tag list");
}

void TagBrowserWindow::NewProject() {
    // Views go first, then the host project and path are cleared, and empty views are built last.
    DestroyViews();
    HostProject::Clear();
    m_ProjectPath.clear();
    CreateViews();
}

bool TagBrowserWindow::OpenProject(const std::string& path) {
    HostProject::Content content;
    std::string error;
    // The file is read before anything is torn down, so a failed read leaves the current views and
    // project in place.
    if (!HostProject::Read(path, m_Garbage, content, error)) {
        QMessageBox::warning(this, "KEZScreen", QString::fromStdString(error));
        return false;
    }
    DestroyViews();
    HostProject::Apply(content);
    ApplyAddressLibrary();
    m_ProjectPath = path;
    CreateViews();
    setWindowTitle("Tag Browser - " + QString::fromStdString(path));
    return true;
}

bool TagBrowserWindow::SaveProject(const std::string& path) {
    std::string error;
    if (!HostProject::Save(path, error)) {
        QMessageBox::warning(this, "KEZScreen", QString::fromStdString(error));
        return false;
    }
    // The modified flags on both CODESYS documents are cleared only after the save succeeded.
    for (CodesysDocument* doc : {GetCodesysDoc(), GetCodesysDoc2()})
        doc->SetModifiedFlag(0);
    m_ProjectPath = path;
    setWindowTitle("Tag Browser - " + QString::fromStdString(path));
    statusBar()->showMessage("Saved " + QString::fromStdString(path));
    return true;
}

bool TagBrowserWindow::ChooseSaveTarget() {
    QString path = QFileDialog::getSaveFileName(this, "Save project", QString(),
                                                "Tag browser project (*.tbp)");
    if (path.isEmpty()) return false;
    // A name without a suffix gets ".tbp": "plant" becomes "plant.tbp", while "plant.bak" is kept
    // as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += ".tbp";
    m_ProjectPath = path.toStdString();
    return true;
}

void TagBrowserWindow::LoadAddressLibrary(const QString& path) {
    // RTLD_NOW resolves every symbol at open, so an unresolvable library fails here. On failure
    // dlerror's text is logged and m_hAddressLibrary is left as it was.
    void* library = dlopen(path.toUtf8().constData(), RTLD_NOW);
    if (!library) {
        const char* why = dlerror();
        Log("address library not loaded: " + QString(why ? why : "unknown reason"));
        return;
    }
    m_hAddressLibrary = library;
    Log("address library " + path);
    // The new handle is pushed to the tag-table documents already loaded. Documents adopted later
    // get it through AdoptTagTable.
    ApplyAddressLibrary();
}

void TagBrowserWindow::ApplyAddressLibrary() {
    for (CodesysDocument* doc : *GetKEZTagDocList())
        if (doc) doc->m_AddressLibrary = m_hAddressLibrary;
}

void TagBrowserWindow::UseSelection() {
    // Only module frames pass this cast. The OPC UA tab is a plain QMdiSubWindow, so with it
    // active nothing happens.
    auto* frame = dynamic_cast<CCodesysChildFrame*>(m_pArea->activeSubWindow());
    if (!frame) return;
    std::wstring name, type;
    if (auto* view = dynamic_cast<CCodesysView*>(frame->widget())) {
        // CODESYS names get the "CODESYS@" prefix; tag-table names are used as they are. Without a
        // selection the reference keeps its text.
        if (view->GetTagTreeWnd()->GetSelectedName(name, type) == 1)
            m_pReference->setText("CODESYS@" + QString::fromStdWString(name));
    } else if (auto* kez = dynamic_cast<CKEZTagView*>(frame->widget())) {
        if (kez->GetTagTreeWnd()->GetSelectedName(name, type) == 1)
            m_pReference->setText(QString::fromStdWString(name));
    }
    // The record is checked again in every case, even when the reference text did not change.
    m_pRecord->setPlainText(CheckReference(m_pReference->text()));
}

QString TagBrowserWindow::CheckReference(const QString& text) {
    QByteArray bytes = text.toUtf8();
    QString out;
    // Each entry point is optional and is tried only when present. Its return value is always
    // shown, and its record or address only when it returns 1.
    if (m_Entry.CODESYSCheckMem) {
        // The packet starts zeroed. DescribeCheckMemRecord is given only the length the call
        // reports back.
        unsigned char packet[CheckMemPacketRoom] = {};
        unsigned char length = 0;
        int ok = m_Entry.CODESYSCheckMem(bytes.constData(), packet, &length, 1);
        out += QString("CODESYSCheckMem: %1\n").arg(ok);
        if (ok == 1) out += QString::fromStdString(DescribeCheckMemRecord(packet, length)) + "\n";
    }
    if (m_Entry.TryGetAddress) {
        // The buffer starts empty and its full size of 257 bytes is passed to the call.
        char address[257] = "";
        int ok = m_Entry.TryGetAddress(bytes.toStdString(), address, sizeof address);
        out += QString("TryGetAddress: %1").arg(ok);
        if (ok == 1) out += QString(" \"%1\"").arg(QString::fromUtf8(address));
        out += "\n";
    }
    return out;
}
