#pragma once

#include "CColumnTreeModel.h"
#include "TagSymbolsExport.h"

#include <QTreeView>

// Expand actions.
enum TreeExpandAction : unsigned { TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3 };

// Hit-test flags of CColumnTreeCtrlFast::HitTest.
enum TreeHitFlags : unsigned {
    TVHT_NOWHERE = 0x0001,
    TVHT_ONITEMICON = 0x0002,
    TVHT_ONITEMLABEL = 0x0004,
    TVHT_ONITEMINDENT = 0x0008,
    TVHT_ONITEMBUTTON = 0x0010,
    TVHT_ONITEMRIGHT = 0x0020,
    TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL,
};

// The inner tree of CColumnTreeCtrlFast: a QTreeView over a CColumnTreeModel it owns
// (with the arena of the item records), with the tree-control operations the tag windows
// use. The control keeps its own caret item; the view's current row follows it.
//
// Notifications (signals, sent at once):
//  - itemExpanding(item, TVE_EXPAND) before the children of an item that was never
//    expanded are shown, for expansions by the user and by EnsureVisible; the receiver
//    may fill or replace the item's children. Expand() does not notify.
//  - selChanged(oldItem, newItem) after the caret changed (SelectItem or the user).
class TAGSYMBOLS_EXPORT CCustomTreeChildCtrlFast : public QTreeView {
    Q_OBJECT
public:
    explicit CCustomTreeChildCtrlFast(QWidget* parent = nullptr);
    ~CCustomTreeChildCtrlFast() override;

    CColumnTreeModel& Model() { return m_Model; }
    const CColumnTreeModel& Model() const { return m_Model; }

    // ---- Items with records (null on failure) ------------------------------------
    // Text-only item: the text is referenced, no image.
    HTREEITEM InsertItem(const wchar_t* text, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    // Item with images; the name is copied when copy is set, else referenced.
    HTREEITEM InsertItem(const wchar_t* text, int image, int selectedImage, HTREEITEM parent,
                         HTREEITEM after, bool copy = false);
    int DeleteItem(HTREEITEM item); // TVI_ROOT: all items; 1 or 0
    int DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    int SetItemIndex(HTREEITEM item, unsigned value);                    // 0 without record
    unsigned GetItemIndex(HTREEITEM item) const;                         // 0 without record
    int SetItemText(HTREEITEM item, int column, const wchar_t* text);    // copies; 0 on failure
    int SetItemTextRef(HTREEITEM item, int column, const wchar_t* text); // references
    const wchar_t* GetItemText(HTREEITEM item, int column) const; // null without record or beyond 5
    // Neighbours: null at the top, without children, or after the last sibling.
    HTREEITEM GetParentItem(HTREEITEM item) const { return m_Model.GetParentItem(item); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return m_Model.GetChildItem(item); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return m_Model.GetNextSiblingItem(item); }
    HTREEITEM GetRootItem() const { return m_Model.GetChildItem(TVI_ROOT); } // null when empty
    unsigned GetCount() const { return m_Model.GetCount(); }                 // all items
    unsigned GetItemState(HTREEITEM item, unsigned mask) const; // TVIS_* bits in mask; 0 for null

    // Expands or collapses without notifying; 1, or 0 for a null item.
    int Expand(HTREEITEM item, unsigned action);
    // Makes item the caret (null clears it) and notifies when it changed; 1, or 0 for an
    // item that is not live.
    int SelectItem(HTREEITEM item);
    HTREEITEM GetSelectedItem() const { return m_Caret; } // null without caret
    // Expands the ancestors (notifying as a user expansion would) and scrolls item into
    // view; 0 for an item that is not live.
    int EnsureVisible(HTREEITEM item);
    void SetItemHeight(int height); // pixels per row (all rows alike); 0: the style's
    int GetItemHeight() const;      // 0 until set
    // Screen updates off (false) or on again (true); with bulk also the model's per-row
    // notifications, which end in one reset (expansions and caret are re-applied).
    void SetRedraw(bool redraw, bool bulk = false);

signals:
    void itemExpanding(HTREEITEM item, unsigned action);
    void selChanged(HTREEITEM oldItem, HTREEITEM newItem);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnExpanded(const QModelIndex& index);
    void OnCollapsed(const QModelIndex& index);
    void OnCurrentChanged(const QModelIndex& current);
    void OnBulkEnded();
    void ShowExpanded(HTREEITEM item, bool expand); // view follows without notifying
    void ShowCaret();

    CColumnTreeModel m_Model;
    HTREEITEM m_Caret;
    bool m_Quiet; // the view follows the control: its signals are not user actions
    int m_RedrawOff;
    bool m_BulkOn;
};
