/*
 * Implements a modal dialog that lists the tag symbols of its own document in a tree under a
 * command toolbar and lets the user import a file into it, clear it or open the sync setup. The
 * tree and toolbar are built lazily through OnInitDialog by exec or Create, and the first listing
 * is moved from the first paint to a zero-delay timer so it can show the busy indicator. Each
 * command updates document and tree, sets the modified or cleared flag and refreshes the toolbar.
 */
#include "CCodesysImportDialog.h"

#include "CCommandToolBar.h"
#include "CFileChooser.h"
#include "CHostWindow.h"
#include "CTagSyncSetupDialog.h"
#include "CTagTreeWndCodesys.h"
#include "CodesysDocument.h"
#include "DialogUnits.h"
#include "ViewSupport.h"
#include "WindowStyle.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

CCodesysImportDialog::CCodesysImportDialog(QWidget* parent)
    : QDialog(parent), m_pDoc(new CodesysDocument) {
    internal::DialogUnits du(this);
    setWindowTitle("Tag List");
    setSizeGripEnabled(true);
    resize(du.X(371), du.Y(252));
    m_pOk = du.Place(new QPushButton("OK", this), 1, 266, 236, 50, 14);
    auto* cancel = du.Place(new QPushButton("Cancel", this), 2, 318, 236, 50, 14);
    connect(static_cast<QPushButton*>(m_pOk), &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CCodesysImportDialog::~CCodesysImportDialog() {
    OnDestroy();
    delete m_pDoc;
}

// A null document is ignored; otherwise the dialog's own document is assigned from it, and the
// caller keeps ownership of doc.
void CCodesysImportDialog::SetCodesysDocument(CodesysDocument* doc, std::wstring workFolder) {
    if (!doc) return;
    *m_pDoc = *doc;
    m_WorkFolder = std::move(workFolder);
}

int CCodesysImportDialog::exec() {
    // Builds the tree and toolbar on first use; when that fails the dialog is not shown and
    // Rejected comes back.
    if (!m_pTree && !OnInitDialog()) return QDialog::Rejected;
    return QDialog::exec();
}

bool CCodesysImportDialog::Create(unsigned id, QWidget* parent) {
    // Only the low 16 bits of id are compared with IDD; reparenting keeps the current window
    // flags.
    if ((id & 0xFFFF) != IDD) return false;
    if (parent) setParent(parent, windowFlags());
    return m_pTree || OnInitDialog();
}

bool CCodesysImportDialog::OnInitDialog() {
    m_pTree = new CTagTreeWndCodesys;
    m_pToolBar = new CCommandToolBar(this);
    if (!m_pTree->Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 1, 1), this, IDC_TREE) ||
        !m_pToolBar->LoadToolBar(IDR_TOOLBAR)) {
        // Both widgets are deleted and nulled, so a later exec or Create tries again.
        OnDestroy();
        return false;
    }
    m_pToolBar->SetOwner([this](int id) { OnCommand(id); });
    m_pToolBar->RemoveCommand(CCommandToolBar::CMD_ACCOUNT);
    m_pToolBar->RemoveCommand(CCommandToolBar::CMD_TAG_SHARING);
    m_pToolBar->show();
    AdjustLayout();
    m_bNeedInit = m_pDoc->IsEmpty(0) ? 0 : 1;
    OnUpdateCmdUI();
    return true;
}

void CCodesysImportDialog::AdjustLayout() {
    if (!m_pTree || !m_pToolBar) return;
    int bar = m_pToolBar->sizeHint().height();
    m_pToolBar->setGeometry(0, 0, width(), bar);
    // The tree fills from under the toolbar to 5 pixels above OK with 2-pixel side margins; qMax
    // keeps sizes at zero in a very small dialog.
    int bottom = m_pOk->geometry().top() - 5;
    m_pTree->setGeometry(2, bar, qMax(0, width() - 4), qMax(0, bottom - bar));
}

void CCodesysImportDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The buttons keep their distance to the lower right corner.
    internal::DialogUnits du(this);
    // OK stays 371-266 = 105 dialog units from the right edge and 252-236 = 16 from the bottom;
    // Cancel, looked up by the name ctl2, sits 318-266 = 52 units right of OK.
    int right = width() - du.X(371 - 266);
    int top = height() - du.Y(252 - 236);
    m_pOk->move(right, top);
    if (QWidget* cancel = findChild<QWidget*>("ctl2")) cancel->move(right + du.X(52), top);
    AdjustLayout();
}

void CCodesysImportDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!m_bNeedInit || !m_pTree) return;
    // Cleared before scheduling so later paints do not list again; the timer is tied to this, so
    // it is dropped if the dialog is gone.
    m_bNeedInit = 0;
    // Listing shows the busy indicator, which must not happen inside a paint.
    QTimer::singleShot(0, this, [this] {
        internal::BusyScope busy(this, HostGetText(TEXT_LOADING));
        internal::ListCodesysDocument(m_pTree, m_pDoc);
    });
}

void CCodesysImportDialog::OnDestroy() {
    delete m_pToolBar;
    m_pToolBar = nullptr;
    delete m_pTree;
    m_pTree = nullptr;
}

int CCodesysImportDialog::OnCommand(int id) {
    switch (id) {
    case CCommandToolBar::CMD_IMPORT:
        OnCodesysSymbolImport();
        return 1;
    case CCommandToolBar::CMD_CLEAR:
        OnCodesysSymbolClear();
        return 1;
    case CCommandToolBar::CMD_SYNC_SETUP:
        OnCodesysSymbolAutoSync();
        return 1;
    default:
        return 0;
    }
}

void CCodesysImportDialog::ShowDocument() {
    // A listing result of 0 empties both tree and document.
    if (internal::ListCodesysDocument(m_pTree, m_pDoc) == 0) OnCodesysSymbolClear();
}

void CCodesysImportDialog::OnCodesysSymbolImport() {
    std::vector<std::wstring> paths;
    bool kezTag = m_bKezTagFile == 1;
    if (GetFileChooser()->ChooseFiles(
            this,
            kezTag ? L"KEZTag File(*.keztag)|*.keztag|"
                   : L"XML File(*.xml)|*.xml|KEZDesigner-VZ File(*.project)|*.project|",
            kezTag ? L"*.keztag" : L"*.xml", true, paths) != 1 ||
        paths.empty())
        return;
    // The dialog takes the first chosen file only.
    const std::vector<std::wstring> first(1, paths.front());
    // Only a result of 1 relists; the check below runs whatever the load returned.
    if (internal::LoadChosenFiles(this, m_pTree, m_pDoc, first, m_WorkFolder, false) == 1)
        ShowDocument();
    // Files with a project extension never raise this message; others do when the document or the
    // tree ended up empty.
    if (!internal::HasProjectExtension(first.front()) &&
        (m_pDoc->IsEmpty(0) || m_pTree->GetTotal() == 0))
        HostMessageBox(this, TEXT_LOAD_FAILED, MB_ICONEXCLAMATION);
    m_bModified = 1;
    OnUpdateCmdUI();
}

void CCodesysImportDialog::OnCodesysSymbolClear() {
    {
        internal::BusyScope busy(this, HostGetText(TEXT_CLEARING));
        m_pTree->DeleteSymbols();
        m_pDoc->Clear();
        m_bCleared = 1;
    }
    m_bModified = 1;
    OnUpdateCmdUI();
}

void CCodesysImportDialog::OnCodesysSymbolAutoSync() {
    // The tree is emptied before the setup dialog gets the same document pointer and is relisted
    // whichever way that dialog ends; on accept an empty listing also clears the document.
    m_pTree->DeleteSymbols();
    CTagSyncSetupDialog dialog(this);
    dialog.m_pDoc = m_pDoc;
    dialog.m_WorkFolder = m_WorkFolder;
    if (dialog.exec() == QDialog::Accepted) {
        ShowDocument();
    } else {
        internal::ListCodesysDocument(m_pTree, m_pDoc);
    }
    OnUpdateCmdUI();
}

void CCodesysImportDialog::OnUpdateCmdUI() {
    if (!m_pToolBar) return;
    for (QAction* a : m_pToolBar->actions()) {
        if (a->data().toInt() != CCommandToolBar::CMD_SYNC_SETUP) {
            a->setEnabled(true);
            continue;
        }
        // Sync setup is enabled only for a document that came from a project file, and checked
        // when its auto sync is on; every other action is enabled.
        bool fromProject = !m_pDoc->m_ProjectFile.empty();
        a->setEnabled(fromProject);
        a->setChecked(fromProject && m_pDoc->m_AutoSync != 0);
    }
}
