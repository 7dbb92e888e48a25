/*
 * Gives a QTreeView the operations of a tree control: item records, expansion flags and texts live
 * in the member model, while the control keeps its own caret and makes the view show it. Changes
 * the control makes itself set m_Quiet, so the expanded, collapsed and current-row signals they
 * cause are ignored; the same signals from the user are turned into model state, itemExpanding and
 * selChanged. A bulk redraw wraps the model's BeginBulk and EndBulk, and OnBulkEnded re-applies
 * expansions and caret after the single reset.
 */
#include "CCustomTreeChildCtrlFast.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include <vector>

CCustomTreeChildCtrlFast::CCustomTreeChildCtrlFast(QWidget* parent)
    : QTreeView(parent), m_Caret(nullptr), m_Quiet(false), m_RedrawOff(0), m_BulkOn(false) {
    setModel(&m_Model);
    // One height for all rows lets the view skip per-row size queries.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setRootIsDecorated(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
    setExpandsOnDoubleClick(true);
    setAnimated(false);
    connect(this, &QTreeView::expanded, this, &CCustomTreeChildCtrlFast::OnExpanded);
    connect(this, &QTreeView::collapsed, this, &CCustomTreeChildCtrlFast::OnCollapsed);
    // Connected after setModel, because setModel gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { OnCurrentChanged(current); });
    connect(&m_Model, &CColumnTreeModel::bulkEnded, this, &CCustomTreeChildCtrlFast::OnBulkEnded);
}

CCustomTreeChildCtrlFast::~CCustomTreeChildCtrlFast() {
    // The view must let go of the model before the member model goes.
    m_Quiet = true;
    setModel(nullptr);
}

HTREEITEM CCustomTreeChildCtrlFast::InsertItem(const wchar_t* text, HTREEITEM parent,
                                               HTREEITEM after) {
    return m_Model.InsertItem(text, false, -1, -1, parent, after);
}

HTREEITEM CCustomTreeChildCtrlFast::InsertItem(const wchar_t* text, int image, int selectedImage,
                                               HTREEITEM parent, HTREEITEM after, bool copy) {
    return m_Model.InsertItem(text, copy, image, selectedImage, parent, after);
}

int CCustomTreeChildCtrlFast::DeleteItem(HTREEITEM item) {
    if (!item || item == TVI_ROOT) {
        // Every handle goes with the arena, so the caret is dropped too; no selChanged is sent.
        m_Caret = nullptr;
        return m_Model.DeleteItem(TVI_ROOT);
    }
    if (!m_Model.IsLive(item)) return 0;
    // A caret inside the deleted subtree goes; the view may then pick a neighbour.
    for (HTREEITEM at = m_Caret; at; at = m_Model.GetParentItem(at)) {
        if (at == item) {
            m_Caret = nullptr;
            break;
        }
    }
    return m_Model.DeleteItem(item);
}

int CCustomTreeChildCtrlFast::SetItemIndex(HTREEITEM item, unsigned value) {
    CColumnTreeModel::ItemRecord* rec = m_Model.GetRecord(item);
    if (!rec) return 0;
    rec->Index = value;
    return 1;
}

unsigned CCustomTreeChildCtrlFast::GetItemIndex(HTREEITEM item) const {
    const CColumnTreeModel::ItemRecord* rec = m_Model.GetRecord(item);
    return rec ? rec->Index : 0;
}

int CCustomTreeChildCtrlFast::SetItemText(HTREEITEM item, int column, const wchar_t* text) {
    return m_Model.SetItemText(item, column, text, true);
}

int CCustomTreeChildCtrlFast::SetItemTextRef(HTREEITEM item, int column, const wchar_t* text) {
    return m_Model.SetItemText(item, column, text, false);
}

const wchar_t* CCustomTreeChildCtrlFast::GetItemText(HTREEITEM item, int column) const {
    return m_Model.GetItemText(item, column);
}

unsigned CCustomTreeChildCtrlFast::GetItemState(HTREEITEM item, unsigned mask) const {
    unsigned state = m_Model.GetItemState(item, mask);
    // Selection comes from the control's caret and is ORed onto the model's bits, so the caret
    // item reads as selected whatever the model stores.
    if ((mask & TVIS_SELECTED) && item && item == m_Caret) state |= TVIS_SELECTED;
    return state;
}

void CCustomTreeChildCtrlFast::ShowExpanded(HTREEITEM item, bool expand) {
    if (m_Model.InBulk()) return; // applied when the bulk ends
    // Saved and restored rather than cleared, so a caller that is already quiet stays quiet; the
    // view's expanded or collapsed signal is ignored and sends no itemExpanding.
    const bool quiet = m_Quiet;
    m_Quiet = true;
    setExpanded(m_Model.IndexOf(item), expand);
    m_Quiet = quiet;
}

int CCustomTreeChildCtrlFast::Expand(HTREEITEM item, unsigned action) {
    if (!m_Model.IsLive(item)) return 0;
    // Example: TVE_TOGGLE on an expanded item clears only TVIS_EXPANDED and keeps
    // TVIS_EXPANDEDONCE. Expanding sets TVIS_EXPANDEDONCE without notifying, so a later user
    // expansion of that item sends no itemExpanding either. Any action other than 1, 2 or 3
    // returns 0.
    bool expand = action == TVE_EXPAND;
    if (action == TVE_TOGGLE)
        expand = !m_Model.GetItemState(item, TVIS_EXPANDED);
    else if (action != TVE_EXPAND && action != TVE_COLLAPSE)
        return 0;
    if (expand)
        m_Model.SetItemState(item, TVIS_EXPANDED | TVIS_EXPANDEDONCE,
                             TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    else
        m_Model.SetItemState(item, 0, TVIS_EXPANDED);
    ShowExpanded(item, expand);
    return 1;
}

void CCustomTreeChildCtrlFast::OnExpanded(const QModelIndex& index) {
    if (m_Quiet) return;
    HTREEITEM item = m_Model.ItemOf(index);
    if (!item) return;
    // Read before the flags are set, so itemExpanding goes out only on the item's first expansion
    // ever.
    const bool first = !m_Model.GetItemState(item, TVIS_EXPANDEDONCE);
    m_Model.SetItemState(item, TVIS_EXPANDED | TVIS_EXPANDEDONCE,
                         TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    if (first) emit itemExpanding(item, TVE_EXPAND);
}

void CCustomTreeChildCtrlFast::OnCollapsed(const QModelIndex& index) {
    if (m_Quiet) return;
    m_Model.SetItemState(m_Model.ItemOf(index), 0, TVIS_EXPANDED);
}

void CCustomTreeChildCtrlFast::ShowCaret() {
    if (m_Model.InBulk()) return;
    const bool quiet = m_Quiet;
    m_Quiet = true;
    const QModelIndex at = m_Model.IndexOf(m_Caret);
    // A null caret gives an invalid index, which clears the view's selection.
    if (at.isValid())
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    else
        selectionModel()->clear();
    m_Quiet = quiet;
}

int CCustomTreeChildCtrlFast::SelectItem(HTREEITEM item) {
    if (item && !m_Model.IsLive(item)) return 0;
    // Reselecting the caret returns 1 without a signal; the view is updated before selChanged is
    // sent.
    if (item == m_Caret) return 1;
    HTREEITEM old = m_Caret;
    m_Caret = item;
    ShowCaret();
    emit selChanged(old, item);
    return 1;
}

void CCustomTreeChildCtrlFast::OnCurrentChanged(const QModelIndex& current) {
    if (m_Quiet || m_Model.InBulk()) return;
    HTREEITEM item = m_Model.ItemOf(current);
    // The view losing its current row does not clear the caret.
    if (item == m_Caret || !item) return;
    HTREEITEM old = m_Caret;
    m_Caret = item;
    emit selChanged(old, item);
}

int CCustomTreeChildCtrlFast::EnsureVisible(HTREEITEM item) {
    if (!m_Model.IsLive(item)) return 0;
    std::vector<HTREEITEM> chain;
    // Collected from the item's parent up to the top, then walked from the top down, since a child
    // can only be shown once its parents are expanded.
    for (HTREEITEM at = m_Model.GetParentItem(item); at; at = m_Model.GetParentItem(at))
        chain.push_back(at);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        HTREEITEM parent = *it;
        if (!m_Model.IsLive(item)) return 0; // a receiver replaced the chain
        if (m_Model.GetItemState(parent, TVIS_EXPANDED)) continue;
        const bool first = !m_Model.GetItemState(parent, TVIS_EXPANDEDONCE);
        m_Model.SetItemState(parent, TVIS_EXPANDED | TVIS_EXPANDEDONCE,
                             TVIS_EXPANDED | TVIS_EXPANDEDONCE);
        // The receiver runs before the view expands the parent, so any children it adds are shown
        // at once.
        if (first) emit itemExpanding(parent, TVE_EXPAND);
        ShowExpanded(parent, true);
    }
    if (!m_Model.InBulk() && m_Model.IsLive(item)) scrollTo(m_Model.IndexOf(item));
    return m_Model.IsLive(item) ? 1 : 0;
}

void CCustomTreeChildCtrlFast::SetItemHeight(int height) {
    m_Model.SetRowHeight(height);
    doItemsLayout();
}

int CCustomTreeChildCtrlFast::GetItemHeight() const {
    return m_Model.GetRowHeight();
}

void CCustomTreeChildCtrlFast::SetRedraw(bool redraw, bool bulk) {
    // Example: SetRedraw(false, true) begins one bulk and turns updates off; SetRedraw(true, true)
    // ends it, and the model's reset runs OnBulkEnded before updates come back below. m_BulkOn
    // keeps this control from opening a second bulk level.
    if (bulk && !redraw && !m_BulkOn) {
        m_BulkOn = true;
        m_Model.BeginBulk();
    }
    // A flag, not a counter: two SetRedraw(false) calls are undone by one SetRedraw(true), and
    // bulk calls leave it alone.
    if (!bulk) m_RedrawOff = redraw ? 0 : 1;
    if (bulk && redraw && m_BulkOn) {
        m_BulkOn = false;
        m_Model.EndBulk();
    }
    // Never paint while the model is in the middle of a bulk change.
    setUpdatesEnabled(!m_RedrawOff && !m_BulkOn);
    viewport()->setUpdatesEnabled(!m_RedrawOff && !m_BulkOn);
}

void CCustomTreeChildCtrlFast::OnBulkEnded() {
    // The reset dropped the view's expansions and current row: show the items' state again.
    const bool quiet = m_Quiet;
    m_Quiet = true;
    // Explicit depth-first stack: every top item is pushed, but below that only children that have
    // children of their own, since a leaf has nothing to expand.
    std::vector<HTREEITEM> pending;
    for (HTREEITEM top = m_Model.GetChildItem(TVI_ROOT); top; top = m_Model.GetNextSiblingItem(top))
        pending.push_back(top);
    while (!pending.empty()) {
        HTREEITEM item = pending.back();
        pending.pop_back();
        if (m_Model.GetItemState(item, TVIS_EXPANDED)) expand(m_Model.IndexOf(item));
        for (HTREEITEM kid = m_Model.GetChildItem(item); kid; kid = m_Model.GetNextSiblingItem(kid))
            if (m_Model.GetChildItem(kid)) pending.push_back(kid);
    }
    m_Quiet = quiet;
    ShowCaret();
}

void CCustomTreeChildCtrlFast::mousePressEvent(QMouseEvent* event) {
    // Only a press on a row selects; elsewhere the tree just takes the focus.
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        // Accepted and not passed to the base, so the current row and the caret stay as they are.
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}
