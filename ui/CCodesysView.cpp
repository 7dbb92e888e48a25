/*
 * Builds a toolbar above a tag tree over one shared CodesysDocument and routes every toolbar
 * button through OnCommand, which refreshes the toolbar's enabled and checked states after any
 * command it handles. Each command handler changes the document, relists it in the tree and tells
 * the host by posting a message to the host window. Before the document is cleared or reloaded,
 * the tree's symbols are deleted first. InitCodesysSymbolsTree lists the document only once, and
 * only when it already held content when the view was created.
 */
#include "CCodesysView.h"

#include "BusyIndicator.h"
#include "CCommandToolBar.h"
#include "CFileChooser.h"
#include "CHostWindow.h"
#include "CTagSyncSetupDialog.h"
#include "CTagTreeWndCodesys.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "ViewSupport.h"
#include "WindowStyle.h"

#include <QAction>
#include <QShowEvent>

#include <filesystem>
#include <system_error>

namespace {

// Stored in classCCodesysView so the view can be made from its runtime class; returns a new view
// with the given parent.
void* CreateCodesysView(QWidget* parent) {
    return new CCodesysView(parent);
}

// An empty path counts as missing without touching the file system; with the error_code overload,
// exists returns false instead of throwing, so a path that cannot be checked also reads as
// missing.
bool PathExists(const std::wstring& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(path), ec);
}

} // namespace

const CRuntimeClass CCodesysView::classCCodesysView = {"CCodesysView", &CreateCodesysView};

// Uses IDC_TREE and the document GetCodesysDoc returns.
CCodesysView::CCodesysView(QWidget* parent) : CCodesysView(parent, IDC_TREE, GetCodesysDoc()) {}

CCodesysView::CCodesysView(QWidget* parent, unsigned treeId, CodesysDocument* document)
    : QWidget(parent), m_nTreeId(treeId), m_pDocument(document) {
    m_pTree = new CTagTreeWndCodesys;
    OnCreate();
}

CCodesysView::~CCodesysView() {
    OnDestroy();
}

int CCodesysView::OnCreate() {
    // The toolbar calls OnUpdateToolBarCmdUI every IdleUpdateMs and sends its buttons to the
    // virtual OnCommand, so a subclass's overrides take effect.
    m_wndToolBar = internal::MakeViewToolBar(
        this, IDR_TOOLBAR, IdleUpdateMs, [this](int id) { OnCommand(id); },
        [this] { OnUpdateToolBarCmdUI(); });
    m_pTree->Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 1, 1), this, m_nTreeId);
    // Remembers whether the document held content at creation; InitCodesysSymbolsTree lists only
    // in that case.
    m_bNeedInit = GetDocument()->IsEmpty(0) ? 0 : 1;
    // Replaces the tree's 1x1 placeholder rectangle with the real layout.
    OnSize();
    return 0;
}

void CCodesysView::OnSize() {
    internal::PlaceBarAndTree(this, m_wndToolBar, m_pTree);
}

void CCodesysView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize();
}

void CCodesysView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OnUpdateToolBarCmdUI();
}

void CCodesysView::OnDestroy() {
    // The tree window goes first: it points into the documents, the toolbar into nothing.
    delete m_pTree;
    // Nulled so that a second OnDestroy, or the destructor after one, deletes nothing twice.
    m_pTree = nullptr;
    delete m_wndToolBar;
    m_wndToolBar = nullptr;
}

CTagTreeWnd* CCodesysView::GetTagTreeWnd() const {
    return m_pTree;
}

unsigned CCodesysView::GetDocChangedMessage() const {
    return UM_CODESYS_DOC_CHANGED;
}

const wchar_t* CCodesysView::GetImportFilter() const {
    return L"XML File(*.xml)|*.xml|KEZDesigner-VZ File(*.project)|*.project|";
}

// Returns 1 after refreshing the toolbar states for a known command, and 0 for any other id, with
// nothing run.
int CCodesysView::OnCommand(int id) {
    switch (id) {
    case ID_SYMBOL_IMPORT:
        OnCodesysSymbolImport();
        break;
    case ID_SYMBOL_CLEAR:
        OnCodesysSymbolClear();
        break;
    case ID_IMPORT_TAG_SHARING:
        OnCodesysSymbolImportTagSharing();
        break;
    case ID_ACCOUNT:
        OnCodesysAccount();
        break;
    case ID_AUTO_SYNC:
        OnCodesysSymbolAutoSync();
        break;
    default:
        return 0;
    }
    OnUpdateToolBarCmdUI();
    return 1;
}

void CCodesysView::InitCodesysSymbolsTree() {
    CodesysDocument* doc = GetDocument();
    // Returns at once for an empty document or once the first listing is done, because m_bNeedInit
    // is then 0.
    if (doc->IsEmpty(0) || m_bNeedInit != 1) return;
    std::wstring text = HostGetText(TEXT_LOADING);
    // With BusyTagCount 5000, a tree total of 6000 lists under the busy indicator and 4999 lists
    // without it.
    if (m_pTree->GetTotal() >= BusyTagCount) {
        internal::BusyScope busy(this, text);
        internal::ListCodesysDocument(m_pTree, doc);
    } else {
        internal::ListCodesysDocument(m_pTree, doc);
    }
    m_bNeedInit = 0;
}

void CCodesysView::ShowDocument() {
    // A listing that yields no items runs the clear command, which also posts the change message.
    if (internal::ListCodesysDocument(m_pTree, GetDocument()) == 0) OnCodesysSymbolClear();
}

void CCodesysView::OnCodesysSymbolImport() {
    std::vector<std::wstring> paths;
    // Needs a result of 1 and at least one path; a cancelled or empty choice returns before
    // anything is posted, but a load that fails still posts the change message below.
    if (GetFileChooser()->ChooseFiles(this, GetImportFilter(), L"*.xml", true, paths) != 1 ||
        paths.empty())
        return;
    if (internal::LoadChosenFiles(this, m_pTree, GetDocument(), paths, m_TRBGarbagePath, true) == 1)
        ShowDocument();
    GetHostWindow()->Post(GetDocChangedMessage(), 0, 0);
}

void CCodesysView::OnCodesysSymbolClear() {
    CodesysDocument* doc = GetDocument();
    {
        internal::BusyScope busy(this, HostGetText(TEXT_CLEARING));
        // Only a non-empty document is cleared and marked modified. The busy indicator closes
        // before the post, which is sent either way.
        if (!doc->IsEmpty(0)) {
            m_pTree->DeleteSymbols();
            doc->Clear();
            doc->SetModifiedFlag(1);
        }
    }
    GetHostWindow()->Post(GetDocChangedMessage(), 0, 0);
}

void CCodesysView::OnCodesysSymbolImportTagSharing() {
    // When the folder is missing, a message box is shown; in both cases the project tree window is
    // notified if one was set.
    if (!PathExists(m_WUNTagPath)) {
        HostMessageBox(this, TEXT_NO_SHARING_FOLDER, MB_OK);
    } else {
        CodesysDocument* doc = GetDocument();
        // Symbols are deleted before the clear; when LoadFile does not return 1, the tree stays
        // empty.
        m_pTree->DeleteSymbols();
        if (!doc->IsEmpty(0)) doc->Clear();
        if (doc->LoadFile(m_WUNTagPath, m_TRBGarbagePath, 0) == 1)
            internal::ListCodesysDocument(m_pTree, doc);
    }
    if (m_hProjectTreeWnd) m_hProjectTreeWnd->Post(UM_TAG_SHARING_LOADED, 0, 0);
}

void CCodesysView::OnCodesysAccount() {
    GetHostWindow()->Post(UM_ACCOUNT_SETTING, 0, 0);
}

void CCodesysView::OnCodesysSymbolAutoSync() {
    CodesysDocument* doc = GetDocument();
    // The dialog may reload the document: nothing may point at its nodes meanwhile.
    m_pTree->DeleteSymbols();
    CTagSyncSetupDialog dialog(this);
    dialog.m_pDoc = doc;
    dialog.m_WorkFolder = m_TRBGarbagePath;
    if (dialog.exec() != QDialog::Accepted) {
        internal::ListCodesysDocument(m_pTree, doc);
        return;
    }
    // On accept the document is marked modified and relisted. This path posts
    // UM_CODESYS_DOC_CHANGED itself, not GetDocChangedMessage().
    doc->SetModifiedFlag(1);
    ShowDocument();
    GetHostWindow()->Post(UM_CODESYS_DOC_CHANGED, 0, 0);
}

void CCodesysView::OnUpdateToolBarCmdUI() {
    if (!m_wndToolBar) return;
    // Enabled only while the sharing folder exists. Auto-sync is enabled only for a document
    // loaded from a project file, and shown checked only when m_AutoSync is also nonzero.
    if (QAction* a = m_wndToolBar->FindCommand(ID_IMPORT_TAG_SHARING))
        a->setEnabled(PathExists(m_WUNTagPath));
    if (QAction* a = m_wndToolBar->FindCommand(ID_ACCOUNT)) a->setEnabled(m_bAccountSetting != 0);
    if (QAction* a = m_wndToolBar->FindCommand(ID_AUTO_SYNC)) {
        CodesysDocument* doc = GetDocument();
        bool fromProject = !doc->m_ProjectFile.empty();
        a->setEnabled(fromProject);
        a->setChecked(fromProject && doc->m_AutoSync != 0);
    }
}

// directory_iterator never yields "." or "..". Returns -1 when the folder cannot be opened; an
// error partway through stops the count at the entries seen so far.
int CCodesysView::GetFolderCount(const std::wstring& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder), ec);
    if (ec) return -1;
    int count = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        ++count;
    }
    return count;
}
