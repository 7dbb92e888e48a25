/*
 * Specialises the shared CODESYS view for the imported-tag document. It sets its own tree id,
 * document, change message and XML-only import filter, and narrows commands to import, clear and
 * account.
 */
#include "CImportTagView.h"

#include "CCommandToolBar.h"
#include "CHostWindow.h"
#include "DocumentRegistry.h"

#include <QAction>

namespace {
void* CreateImportTagView(QWidget* parent) {
    return new CImportTagView(parent);
}
} // namespace

const CRuntimeClass CImportTagView::classCImportTagView = {"CImportTagView", &CreateImportTagView};

CImportTagView::CImportTagView(QWidget* parent)
    : CCodesysView(parent, IDC_TREE, GetCodesysDoc2()) {}

unsigned CImportTagView::GetDocChangedMessage() const {
    return UM_IMPORT_TAG_DOC_CHANGED;
}

const wchar_t* CImportTagView::GetImportFilter() const {
    return L"XML File(*.xml)|*.xml|";
}

int CImportTagView::OnCommand(int id) {
    // Any other id returns 0 as unhandled and never reaches the base view.
    if (id != ID_SYMBOL_IMPORT && id != ID_SYMBOL_CLEAR && id != ID_ACCOUNT) return 0;
    return CCodesysView::OnCommand(id);
}

void CImportTagView::OnUpdateToolBarCmdUI() {
    if (!m_wndToolBar) return;
    // These three are disabled and unchecked on every update, so the toolbar never offers them.
    for (int id : {ID_IMPORT_TAG_SHARING, ID_ACCOUNT, ID_AUTO_SYNC})
        if (QAction* a = m_wndToolBar->FindCommand(id)) {
            a->setEnabled(false);
            a->setChecked(false);
        }
}
