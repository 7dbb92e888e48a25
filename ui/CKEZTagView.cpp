/*
 * Tag-table view: a toolbar over a CTagTreeWndKezTag tree whose commands go through OnCommand and
 * end with a toolbar state refresh. The tables live in the module's list from GetKEZTagDocList.
 * Each change makes the tree drop its symbols, changes the list, then rebuilds the tree from the
 * whole list. An installed tool older than m_MinIDEVersion makes the view choose files, send copy
 * data and toggle auto sync itself; otherwise import and auto sync go to the host window.
 */
#include "CKEZTagView.h"

#include "BusyIndicator.h"
#include "CCommandToolBar.h"
#include "CFileChooser.h"
#include "CHostWindow.h"
#include "CTagLib.h"
#include "CTagTreeWndKezTag.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "KezDesigner.h"
#include "KezDesignerTool.h"
#include "TagSharing.h"
#include "ViewSupport.h"
#include "WindowStyle.h"

#include <QAction>

#include <cstdint>
#include <unistd.h>

// Set when a running tool window is found or a view stores one; while set, a closing view tells
// the tool.
void* g_hKezWnd = nullptr;

namespace {

void* CreateKEZTagView(QWidget* parent) {
    return new CKEZTagView(parent);
}

// Host message box whose text number is looked up through UM_GET_TEXT_EX.
int BoxEx(QWidget* owner, int number, unsigned style) {
    return HostMessageBox(owner, number, style, UM_GET_TEXT_EX);
}

} // namespace

const CRuntimeClass CKEZTagView::classCKEZTagView = {"CKEZTagView", &CreateKEZTagView};

// The tree must exist before OnCreate, which creates its window and lays it out below the toolbar.
CKEZTagView::CKEZTagView(QWidget* parent) : QWidget(parent) {
    m_pTree = new CTagTreeWndKezTag;
    OnCreate();
}

CKEZTagView::~CKEZTagView() {
    OnDestroy();
}

int CKEZTagView::OnCreate() {
    // Toolbar commands go to OnCommand and state refreshes to OnUpdateToolBarCmdUI, with
    // IdleUpdateMs as the refresh period.
    m_wndToolBar = internal::MakeViewToolBar(
        this, IDR_TOOLBAR, IdleUpdateMs, [this](int id) { OnCommand(id); },
        [this] { OnUpdateToolBarCmdUI(); });
    // The 1x1 rectangle is only a start; OnSize places the tree.
    m_pTree->Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 1, 1), this, IDC_TREE);
    // Tables already in the list make InitKEZTagSymbolsTree fill the tree once later; with none it
    // does nothing.
    m_bNeedInit = GetKEZTagDocList()->empty() ? 0 : 1;
    OnSize();
    return 0;
}

void CKEZTagView::OnSize() {
    internal::PlaceBarAndTree(this, m_wndToolBar, m_pTree);
}

void CKEZTagView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize();
}

void CKEZTagView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OnUpdateToolBarCmdUI();
}

void CKEZTagView::OnDestroy() {
    // The closing notice carries this process's id and is sent only when a tool window is known.
    if (g_hKezWnd) SendCopyData(COPYDATA_CLOSED, static_cast<int>(getpid()));
    delete m_pTree;
    // Pointers are nulled so a later toolbar refresh finds no toolbar and returns at once.
    m_pTree = nullptr;
    delete m_wndToolBar;
    m_wndToolBar = nullptr;
}

CTagTreeWnd* CKEZTagView::GetTagTreeWnd() const {
    return m_pTree;
}

void CKEZTagView::SendCopyData(unsigned long code, int value) {
    // Copied into a 32-bit integer so the payload is always four bytes.
    std::int32_t payload = value;
    GetKezDesigner()->SendCopyData(g_hKezWnd, code, &payload, sizeof payload);
}

int CKEZTagView::OnCommand(int id) {
    switch (id) {
    case ID_SYMBOL_IMPORT:
        OnKEZTagSymbolImport();
        break;
    case ID_SYMBOL_CLEAR:
        OnKEZTagSymbolClear();
        break;
    case ID_DELETE_TABLE:
        OnKEZTagDeleteTable();
        break;
    case ID_IMPORT_TAG_SHARING:
        OnKEZTagSymbolImportTagSharing();
        break;
    case ID_AUTO_SYNC:
        OnKEZTagAutoSync();
        break;
    default:
        return 0;
    }
    // Handled commands refresh the toolbar at once instead of waiting for the next idle update.
    OnUpdateToolBarCmdUI();
    return 1;
}

// Drops the tree's symbols and refills it from the whole list, with the refresh-extra-info mode
// switched off.
void CKEZTagView::RebuildTree() {
    m_pTree->DeleteSymbols();
    m_pTree->SetMemSize(255);
    m_pTree->SetRefreshExtraInfoMode(false);
    m_pTree->UpdateKezTagTree(GetKEZTagDocList(), 2);
}

void CKEZTagView::InitKEZTagSymbolsTree() {
    // Runs only while m_bNeedInit is set and tables exist, and clears the flag, so the tree is
    // filled once under a busy indicator.
    if (!m_bNeedInit || GetKEZTagDocList()->empty()) return;
    internal::BusyScope busy(this, L"Loading...");
    RebuildTree();
    m_bNeedInit = 0;
}

void CKEZTagView::RefreshKEZTagSymbolsTree() {
    RebuildTree();
}

void CKEZTagView::RefreshExtraInfo() {
    m_pTree->SetSync();
    m_pTree->update();
}

bool CKEZTagView::HasOldIDE() {
    // Only a definite "older" counts: a missing tool (-1), an unreadable version (-2) or a bad
    // minimum text (-3) all take the host path.
    return CompareKEZDesignerVersion(m_MinIDEVersion) == 0;
}

int CKEZTagView::CompareKEZDesignerVersion(std::string minVersion) {
    unsigned needMs = 0, needLs = 0;
    if (!KezDesignerTool::ParseVersion(minVersion, needMs, needLs)) return -3;
    IKezDesigner* tool = GetKezDesigner();
    std::wstring path;
    if (!tool->GetInstalledPath(path)) return -1;
    unsigned ms = 0, ls = 0;
    if (!tool->GetFileVersion(path, ms, ls)) return -2;
    // Each version becomes one 64-bit number, most significant half above, so equal high halves
    // leave the low halves to decide.
    std::uint64_t installed = (std::uint64_t(ms) << 32) | ls;
    std::uint64_t needed = (std::uint64_t(needMs) << 32) | needLs;
    return installed >= needed ? 1 : 0;
}

long CKEZTagView::GetStringRegKey(void*, const std::wstring& name, std::wstring& value,
                                  const std::wstring& defaultValue) {
    // The default goes in first, so every failing return leaves it in value.
    value = defaultValue;
    std::wstring path;
    if (!GetKezDesigner()->GetInstalledPath(path)) return 2;
    if (name.empty()) {
        value = path;
    } else if (name == L"BinDir") {
        // The folder is the path up to its last slash or backslash. For example
        // "C:\Tool\bin\tool.exe" gives "C:\Tool\bin". A path with neither gives an empty folder.
        size_t sep = path.find_last_of(L"/\\");
        value = sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
    } else {
        return 2;
    }
    return 0;
}

int CKEZTagView::KEZDesignerIsExist() {
    std::wstring path;
    // The installed path is only used to start the tool; when none is found it holds the default
    // text.
    GetStringRegKey(nullptr, L"", path, L"bad");
    IKezDesigner* tool = GetKezDesigner();
    // A running window is stored for every view and counts without asking the user.
    if (void* window = tool->FindRunningWindow()) {
        g_hKezWnd = window;
        return 1;
    }
    // Returns 0 even when the user agrees to start the tool, because its window is not known yet.
    if (BoxEx(this, TEXTEX_START_TOOL, MB_YESNO | MB_ICONQUESTION) == IDYES) tool->Start(path);
    return 0;
}

void CKEZTagView::SendAutoTagSharingMsg() {
    // The process id goes first, then the auto-sync state; switching on also posts
    // UM_KEZTAG_AUTOSYNC_ON to the host.
    SendCopyData(COPYDATA_PROCESS, static_cast<int>(getpid()));
    SendCopyData(COPYDATA_AUTO_SYNC, m_AutoSync);
    if (m_AutoSync == 1) GetHostWindow()->Post(UM_KEZTAG_AUTOSYNC_ON, 0, 0);
}

void CKEZTagView::SetAutoSync(int value) {
    // An unchanged value sends nothing.
    if (value == m_AutoSync) return;
    m_AutoSync = value;
    if (g_hKezWnd) {
        SendAutoTagSharingMsg();
        return;
    }
    // Without a known tool window nothing is sent, and a 1 falls back to 0; other values stay
    // stored.
    if (m_AutoSync == 1) m_AutoSync = 0;
}

void CKEZTagView::OnKEZTagAutoSync() {
    // With a current or unknown tool version the host window handles auto sync.
    if (!HasOldIDE()) {
        GetHostWindow()->Send(UM_KEZTAG_AUTOSYNC, 0, 0);
        return;
    }
    if (BoxEx(this, m_AutoSync == 1 ? TEXTEX_SYNC_OFF : TEXTEX_SYNC_ON,
              MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Toggled before the tool check so that the message sent carries the new state.
    m_AutoSync = m_AutoSync == 1 ? 0 : 1;
    int running = KEZDesignerIsExist();
    if (running == 1 && g_hKezWnd) {
        SendAutoTagSharingMsg();
    } else if (running == 0 && m_AutoSync == 1) {
        BoxEx(this, TEXTEX_TOOL_NOT_RUNNING, MB_ICONINFORMATION);
        m_AutoSync = 0;
    }
}

void CKEZTagView::OnKEZTagSymbolImport() {
    CodesysDocumentList* list = GetKEZTagDocList();
    if (HasOldIDE()) {
        std::vector<std::wstring> paths;
        // Only a single .keztag file is asked for; cancel or no file ends the command with nothing
        // changed.
        if (GetFileChooser()->ChooseFiles(this, L"KEZTag File(*.keztag)|*.keztag|", L"*.keztag",
                                          false, paths) != 1 ||
            paths.empty())
            return;
        const std::wstring& path = paths.front();
        char path8[260] = "";
        // The host receives the path in an 8-bit buffer; a path that does not convert is sent as
        // an empty text.
        if (!CTagLib::W2Ascii(path.c_str(), path8, 259)) path8[0] = '\0';
        auto* doc = new CodesysDocument;
        GetHostWindow()->Send(UM_KEZTAG_ASSIGN_DOC, reinterpret_cast<HostWParam>(doc),
                              reinterpret_cast<HostLParam>(path8));
        // The host fills the new document before it loads; an empty root text or a failed load
        // discards it without touching the list.
        if (doc->m_RootText.empty() || doc->LoadFile(path, m_TRBGarbagePath, 1) != 1) {
            delete doc;
            return;
        }
        // A replaced table is destroyed: the tree lets go of it first.
        m_pTree->DeleteSymbols();
        PushAndReplaceKEZTagDoc(doc);
        GetHostWindow()->Send(UM_KEZTAG_LIST_CHANGED, 0, 0);
    } else {
        // With a current tool the host imports; the tree drops its symbols first, as before every
        // change to the list.
        m_pTree->DeleteSymbols();
        GetHostWindow()->Send(UM_KEZTAG_IMPORT, 0, 0);
    }
    // list is the module's list itself, so after either path this sees the imported tables.
    if (!list->empty()) RebuildTree();
}

void CKEZTagView::OnKEZTagSymbolClear() {
    if (BoxEx(this, TEXTEX_REMOVE_ALL, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    m_pTree->DeleteSymbols();
    KezTagClearAll();
    // With every table gone no shared tables remain; the host hears UM_KEZTAG_LIST_CHANGED with 1.
    m_bHasTagSharing = 0;
    GetHostWindow()->Send(UM_KEZTAG_LIST_CHANGED, 1, 0);
}

void CKEZTagView::OnKEZTagDeleteTable() {
    auto* doc = static_cast<CodesysDocument*>(m_pTree->GetSelectedDoc());
    // Without a selected table nothing is asked or deleted.
    if (!doc) return;
    if (BoxEx(this, TEXTEX_REMOVE_TABLE, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    m_pTree->DeleteSymbols();
    KezTagDeleteDocument(doc);
    RebuildTree();
}

void CKEZTagView::OnKEZTagSymbolImportTagSharing() {
    // Needs a running tool window; the tag-sharing request, the process id and the auto-sync state
    // are sent in that order.
    if (KEZDesignerIsExist() != 1 || !g_hKezWnd) return;
    SendCopyData(COPYDATA_TAG_SHARING, static_cast<int>(getpid()));
    SendCopyData(COPYDATA_PROCESS, static_cast<int>(getpid()));
    SendCopyData(COPYDATA_AUTO_SYNC, m_AutoSync);
}

int CKEZTagView::TagSharingSymboImport(std::vector<std::string> names) {
    // An empty name list changes nothing and still returns 1.
    if (names.empty()) return 1;
    m_pTree->DeleteSymbols();
    ::TagSharingSymboImport(std::move(names), m_TRBGarbagePath);
    // m_bHasTagSharing is set only when tables resulted, which lets old-tool mode enable the
    // auto-sync button.
    if (!GetKEZTagDocList()->empty()) {
        m_bHasTagSharing = 1;
        RebuildTree();
    }
    return 1;
}

void CKEZTagView::OnUpdateToolBarCmdUI() {
    if (!m_wndToolBar) return;
    // Runs on every idle refresh, so the installed tool's version is read on each one.
    bool oldIde = HasOldIDE();
    if (QAction* a = m_wndToolBar->FindCommand(ID_IMPORT_TAG_SHARING)) a->setEnabled(oldIde);
    if (QAction* a = m_wndToolBar->FindCommand(ID_AUTO_SYNC)) {
        // Current tool: auto sync is enabled when tables exist. Old tool: it is checked by
        // m_AutoSync and enabled only when the icon is allowed and shared tables were imported.
        if (!oldIde) {
            a->setEnabled(!GetKEZTagDocList()->empty());
        } else {
            a->setChecked(m_AutoSync == 1);
            a->setEnabled(m_bAutoSyncIcon && m_bHasTagSharing);
        }
    }
    // Deleting a table needs a table selected in the tree.
    if (QAction* a = m_wndToolBar->FindCommand(ID_DELETE_TABLE))
        a->setEnabled(m_pTree && m_pTree->GetSelectedDoc() != nullptr);
}
