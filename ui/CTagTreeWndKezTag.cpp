/*
 * Fills the tag-table tree window. Create adds the four columns and loads the status texts.
 * UpdateKezTagTree lists the documents' handles through the base window. SetSync then walks the
 * shown handles in that same order and writes each table's status into column 3 of its root row.
 * UpdateItemDetail fills the type, address and comment columns for each row the base window lists.
 */
#include "CTagTreeWndKezTag.h"

#include "CHostWindow.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"

CTagTreeWndKezTag::CTagTreeWndKezTag(QWidget* parent) : CTagTreeWnd(parent) {
    m_nKind = 1;
}

int CTagTreeWndKezTag::Create(unsigned long style, const QRect& rect, QWidget* parent,
                              unsigned id) {
    const int result = CTagTreeWnd::Create(style, rect, parent, id);
    // Columns 0 and 1 take standard host texts and columns 2 and 3 extended ones, hence the two
    // message kinds.
    static const HostColumn columns[] = {
        {TEXT_NAME, UM_GET_TEXT, 320},
        {TEXT_TYPE, UM_GET_TEXT, 150},
        {TEXTEX_ADDRESS, UM_GET_TEXT_EX, 100},
        {TEXTEX_COMMENT, UM_GET_TEXT_EX, 150}, // comment, or the table's status on its root row
    };
    InsertHostColumns(columns, 4);
    m_SyncText0 = HostGetText(TEXTEX_IN_SYNC, UM_GET_TEXT_EX);
    m_SyncText1 = HostGetText(TEXTEX_CHANGED, UM_GET_TEXT_EX);
    m_SyncText2 = HostGetText(TEXTEX_UNKNOWN, UM_GET_TEXT_EX);
    return result;
}

int CTagTreeWndKezTag::UpdateKezTagTree(std::vector<CodesysDocument*>* docs, int maxLevel) {
    int result = 0;
    if (docs) {
        // Old symbols go before the new handles are gathered, so a call that ends with nothing to
        // show (the 0 return below) leaves the window empty.
        DeleteSymbols();
        std::vector<HandleEntry> shown;
        unsigned total = 0;
        for (CodesysDocument* doc : *docs) {
            CTagHandle* handle = doc ? doc->GetTagHandle() : nullptr;
            if (!handle) continue;
            // An empty root text keeps the handle's own root label.
            if (!doc->m_RootText.empty()) handle->SetText(doc->m_RootText.c_str(), nullptr);
            shown.push_back(HandleEntry{doc, handle});
            // The total counts nodes across all handles. Three documents with 0 nodes each give a
            // total of 0 and an empty window, even though shown is not empty.
            total += handle->Size();
        }
        if (shown.empty() || total == 0) return 0;
        result = ShowHandles(shown, maxLevel);
    } else {
        // A null docs re-lists only when the base window marked its listing dirty; otherwise
        // nothing changed and SetSync is skipped too.
        if (!m_bDirty) return 0;
        result = UpdateTree(maxLevel);
    }
    SetSync();
    update();
    return result;
}

void CTagTreeWndKezTag::SetSync() {
    const CodesysDocumentList* list = GetKEZTagDocList();
    // m_Count bounds the row index into m_Items below.
    if (m_Capacity == 0 || !list || list->empty() || !m_TreeCtrl.IsCreated()) return;
    // The shown tables, in listing order: each one's rows start with its root, and
    // AddSize tells how many rows the last listing took from it.
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    unsigned row = 0;
    for (const HandleEntry& entry : m_Handles) {
        auto* doc = static_cast<CodesysDocument*>(entry.Doc);
        if (!doc || !entry.Handle || !entry.Handle->GetRoot()) continue;
        const unsigned rows = entry.Handle->AddSize(m_bExtraInfoMode);
        // Example: two tables taking 5 and 3 rows have their roots at rows 0 and 5. A table taking
        // 0 rows writes nothing and does not advance the row.
        if (rows > 0 && row < m_Count && m_Items[row].Item) {
            // Status 1 selects the in-sync text and every other value the changed text; the
            // document's own sync text follows in brackets.
            const std::wstring status = (doc->m_SyncStatus == 1 ? m_SyncText0 : m_SyncText1) +
                                        L" [" + doc->m_SyncText + L"]";
            tree.SetItemText(m_Items[row].Item, 3, status.c_str());
        }
        row += rows;
    }
}

int CTagTreeWndKezTag::UpdateItemDetail(HTREEITEM item, CTagHandle* handle, CTagNode* node) {
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    // The type text is referenced rather than copied, so it must outlive the item; the address and
    // comment are copied.
    tree.SetItemTextRef(item, 1, handle->GetTypeText(node));
    tree.SetItemText(item, 2, handle->GetAddrText(node));
    tree.SetItemText(item, 3, handle->GetCommentText(node));
    return 1;
}
