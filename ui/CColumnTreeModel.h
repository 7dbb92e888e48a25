#pragma once

#include "CTagLib.h"
#include "TagSymbolsExport.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <vector>

// One tree item. Items live in the model's arena and are never freed one by one; a
// handle stays valid until its item is deleted.
struct _TREEITEM;
typedef _TREEITEM* HTREEITEM;
Q_DECLARE_OPAQUE_POINTER(HTREEITEM)
Q_DECLARE_METATYPE(HTREEITEM)

// Pseudo items for the parent and insert-after arguments.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(intptr_t(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFE));

// Item state bits.
enum TreeItemState : unsigned {
    TVIS_SELECTED = 0x0002,
    TVIS_EXPANDED = 0x0020,
    TVIS_EXPANDEDONCE = 0x0040,
};

// Column formats (alignment of the column's texts).
enum ColumnFormat : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };

// Item model of the column tree control: a tree of items whose records (an owner's index
// and up to six column texts) sit in a flat arena. A text is either referenced (it must
// outlive the item) or copied into the arena. Rows of one parent are a flat array, so
// index() and parent() take constant time. Deleting all items clears the arena.
//
// Bulk mode (BeginBulk/EndBulk, nestable) turns the per-row notifications into one model
// reset, for rebuilding tens of thousands of rows at once.
class TAGSYMBOLS_EXPORT CColumnTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The record attached to every item.
    struct ItemRecord {
        unsigned Index;         // owner's value
        const wchar_t* Text[6]; // column texts; null means no text
    };
    enum { TextColumns = 6, MaxColumns = 16, ArenaBlockSize = 0x80000 };

    explicit CColumnTreeModel(QObject* parent = nullptr);
    ~CColumnTreeModel() override;

    // ---- Items ----------------------------------------------------------------------
    // New item under parent (TVI_ROOT or null: top level) after `after` (TVI_LAST,
    // TVI_FIRST or a child of parent) with a zeroed record whose column-0 text is text,
    // copied when copy is set. Null when out of memory, when after is not a child of
    // parent, or when the text cannot be copied.
    HTREEITEM InsertItem(const wchar_t* text, bool copy, int image, int selectedImage,
                         HTREEITEM parent, HTREEITEM after);
    // Deletes the item with its subtree (TVI_ROOT or null: every item); 1, or 0 when the
    // item is not a live item of this model.
    int DeleteItem(HTREEITEM item);
    HTREEITEM GetParentItem(HTREEITEM item) const; // null at top level
    HTREEITEM
    GetChildItem(HTREEITEM item) const; // first child (TVI_ROOT: first top item); null when none
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const; // null when last
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const; // null when first
    unsigned GetChildCount(HTREEITEM item) const;       // TVI_ROOT: top-level count
    unsigned GetCount() const { return m_Count; }       // all items
    ItemRecord* GetRecord(HTREEITEM item) const;        // null for null or pseudo items
    // Column text (copied or referenced); 1 on success, 0 for columns beyond 5, a null
    // item or text, or a copy that does not fit.
    int SetItemText(HTREEITEM item, int column, const wchar_t* text, bool copy);
    const wchar_t* GetItemText(HTREEITEM item, int column) const; // null beyond column 5
    int GetItemImage(HTREEITEM item) const;                       // -1 for null
    unsigned GetItemState(HTREEITEM item, unsigned mask) const;   // 0 for null
    void SetItemState(HTREEITEM item, unsigned state, unsigned mask);
    // Item inserted and not deleted since (items from before the last DeleteItem(TVI_ROOT)
    // are gone with the arena and must not be asked about).
    bool IsLive(HTREEITEM item) const;

    QModelIndex IndexOf(HTREEITEM item, int column = 0) const; // invalid for null
    HTREEITEM ItemOf(const QModelIndex& index) const;          // null for invalid
    // Tells views that the item's row changed (no-op in bulk mode).
    void ItemChanged(HTREEITEM item);

    void BeginBulk();
    void EndBulk(); // emits bulkEnded after the reset when the outermost bulk ends
    bool InBulk() const { return m_Bulk > 0; }

    // ---- Columns --------------------------------------------------------------------
    // New column at index (clamped to the end); its position, or -1 when 16 exist.
    int InsertColumn(int index, const QString& title, int format);
    int DeleteColumn(int index);                                     // 1, or 0 for a bad index
    int GetColumnFormat(int index) const;                            // LVCFMT_LEFT for a bad index
    int GetColumnTitleCount() const { return int(m_Titles.size()); } // inserted columns
    void SetImages(const QList<QIcon>& images);
    void SetRowHeight(int height);
    int GetRowHeight() const { return m_RowHeight; }
    // Bytes handed out by the arena since the last clear (items and copied texts).
    unsigned ArenaUsed() const;

    // ---- QAbstractItemModel ---------------------------------------------------------
    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void bulkEnded();

private:
    std::vector<HTREEITEM>* Children(HTREEITEM parent);
    const std::vector<HTREEITEM>* Children(HTREEITEM parent) const;
    std::vector<HTREEITEM>* MakeChildren(HTREEITEM parent); // null when out of memory
    void ReleaseSubtree(HTREEITEM item);                    // frees child lists, counts
    void ClearAll();

    CTagLib::FlatMem* m_Arena;
    std::vector<HTREEITEM> m_Top;
    std::vector<std::vector<HTREEITEM>> m_Lists; // child lists, addressed by the items
    std::vector<int> m_FreeLists;                // reusable entries of m_Lists
    unsigned m_Count;
    int m_Bulk;
    std::vector<QString> m_Titles;
    std::vector<int> m_Formats;
    QList<QIcon> m_Images;
    int m_RowHeight;
};
