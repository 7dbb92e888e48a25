/*
 * Specialises the tag tree for a document's tag handle. It shows name, type and comment columns,
 * and puts the comment text where the base class puts the address. UpdateCodesysTree either
 * replaces the listing with one document's handle or refreshes the current listing.
 */
#include "CTagTreeWndCodesys.h"

#include "CHostWindow.h"
#include "CodesysDocument.h"

CTagTreeWndCodesys::CTagTreeWndCodesys(QWidget* parent) : CTagTreeWnd(parent) {
    m_nKind = 0;
}

int CTagTreeWndCodesys::Create(unsigned long style, const QRect& rect, QWidget* parent,
                               unsigned id) {
    const int result = CTagTreeWnd::Create(style, rect, parent, id);
    // Column titles come from host text ids. InsertHostColumns leaves existing columns alone, so
    // calling Create again does not add them twice.
    static const HostColumn columns[] = {
        {TEXT_NAME, UM_GET_TEXT, 400},
        {TEXT_TYPE, UM_GET_TEXT, 250},
        {TEXTEX_COMMENT, UM_GET_TEXT_EX, 150},
    };
    InsertHostColumns(columns, 3);
    return result;
}

int CTagTreeWndCodesys::UpdateCodesysTree(CodesysDocument* doc, int maxLevel) {
    if (doc) {
        // The old listing is cleared first, so a document without a handle leaves the window empty
        // and returns 0.
        DeleteSymbols();
        CTagHandle* handle = doc->GetTagHandle();
        if (!handle) return 0;
        return ShowHandles({HandleEntry{doc, handle}}, maxLevel);
    }
    // Without a document, the current handles are listed again only if a filter or sort change is
    // pending.
    if (!m_bDirty) return 0;
    return UpdateTree(maxLevel);
}

int CTagTreeWndCodesys::UpdateItemDetail(HTREEITEM item, CTagHandle* handle, CTagNode* node) {
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    tree.SetItemTextRef(item, 1, handle->GetTypeText(node));
    // Column 2 holds the node's comment instead of its address.
    tree.SetItemText(item, 2, handle->GetCommentText(node));
    return 1;
}
