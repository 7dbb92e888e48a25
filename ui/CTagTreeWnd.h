#pragma once

#include "CColumnTreeCtrlFast.h"
#include "CTagHandle.h"
#include "TagSymbolsExport.h"

#include <QIcon>
#include <QList>
#include <QRect>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

// The window in which a user browses loaded tag sources and picks a tag. It lists the
// nodes of the shown handles in a column tree control (control 309) that fills it:
// levels 0 to 2 at once, deeper levels when their parent is first expanded (a "..."
// placeholder child marks a parent whose children are not inserted yet). It filters the
// listing by a filter key and sorts the sources on request.
//
// The window never owns the handles or documents it shows: its owner fills m_Handles
// (see CTagTreeWndCodesys, CTagTreeWndKezTag) and keeps them valid until the next
// DeleteSymbols. Failures are 0 or null results and leave the previous listing in place.
//
// To its parent it signals selChanged() after every selection change (the message
// UM_TAGTREE_SELCHANGED, 0x5C3), headerItemClicked(column) for a click on a column
// title (so the parent can call Sort), and listed() after every rebuild of the listing.
class TAGSYMBOLS_EXPORT CTagTreeWnd : public QWidget {
    Q_OBJECT
public:
    enum : unsigned { TreeCtrlId = 309 };

    struct HandleEntry {
        void* Doc;          // owning document (what GetSelectedDoc returns)
        CTagHandle* Handle; // the source shown
    };
    struct ItemSlot {
        HTREEITEM Item;             // null while the node has no item
        unsigned short HandleIndex; // index into m_Handles
    };

    explicit CTagTreeWnd(QWidget* parent = nullptr);
    ~CTagTreeWnd() override;

    // ---- Virtual operations ---------------------------------------------------------
    // Places the window in parent with rect, creates the tree control and the images;
    // 1, or 0 when it was created already.
    virtual int Create(unsigned long style, const QRect& rect, QWidget* parent, unsigned id);
    // Inserts the nodes first..first+count-1 of m_Nodes (one handle's range) down to
    // min(maxLevel, m_MaxInitLevel); always 1.
    virtual int UpdateTreeDetail(int maxLevel, CTagHandle* handle, int handleIndex, unsigned first,
                                 unsigned count);
    // Fills the columns after the name: type (1) and address (2); 1.
    virtual int UpdateItemDetail(HTREEITEM item, CTagHandle* handle, CTagNode* node);
    // Inserts the children of the item of m_Nodes[index] (level: its level) on its first
    // expansion; 1, or 0 when the index has no item.
    virtual int ExpandTree(unsigned index, int level);

    // ---- Listing --------------------------------------------------------------------
    // Rebuilds the listing when dirty; 1, or 0 (nothing changed) when not dirty, without
    // handles, with no nodes at all, or without the tree control.
    int UpdateTree(int maxLevel);
    void DeleteSymbols(); // forgets everything shown
    // Shows handles in place of what is listed: each sorted in the applied order (the last
    // Sort an UpdateTree applied), listed through the current filter key. The result of
    // UpdateTree(maxLevel): 0 (nothing listed) without handles or nodes. The handles stay
    // the caller's, valid until the next DeleteSymbols or ShowHandles.
    int ShowHandles(const std::vector<HandleEntry>& handles, int maxLevel);
    void SetFilter(const wchar_t* key, int caseSensitive); // null key: no filter
    // Requests a sort order (negative: toggle the applied one) for the next UpdateTree.
    void Sort(int order, int caseSensitive);
    void SetMemSize(unsigned char code);
    unsigned GetTotal() const; // node counts of the shown handles, filtered or not

    // ---- Selection ------------------------------------------------------------------
    // Selects node (inserting its ancestors' children as needed) and scrolls to it;
    // refreshNames rebuilds the names of it and its ancestors. 1, or 0 when not listed.
    int SelectItem(CTagNode* node, int refreshNames);
    // Selects the node of a tag reference (station@path[.bit]) in the first handle that
    // has it (with a bit inside the node's bit range); 1, or 0.
    int SelectItem(const wchar_t* tagText);
    int SelectItem(std::wstring& tagText);
    CTagNode* GetSelectedNode() const { return m_SelNode; }
    void* GetSelectedDoc() const; // null without selection
    // Full name (with subscripts; "<not_resolved>" when it cannot be built) and type text
    // (empty without one) of the selection; 1, or 0 without selection. The 8-bit form
    // gives the name in the system code page and the type in the handle's.
    int GetSelectedName(std::string& name, std::string& type);
    int GetSelectedName(std::wstring& name, std::wstring& type);
    // Name of the selected handle's root; 1, or 0 without selection.
    int GetSelectedRootName(std::string& name);
    int GetSelectedRootName(std::wstring& name);
    // Up to max dimensions of the selected node into the arrays (any may be null); the
    // count, -1 without dimension block, 0 without selection.
    int GetSelectedArrayRange(int max, int* const index, int* const upper, int* const lower);
    // Sets the selected node's subscripts (clamped to its bounds); the result of
    // CTagHandle::SetDimension, 0 without selection.
    int SetSelectedArrayRange(int count, int* const index, int* const upper, int* const lower);
    int GetSelectedBitRange(); // 0 without selection
    int IsTailSelected();      // 1 when the selection has no child
    int IsAccessible();        // 0 without selection

    CColumnTreeCtrlFast& GetColumnTree() { return m_TreeCtrl; }
    // The literal placeholder text (identity marks a placeholder item).
    static const wchar_t* PlaceholderText();

    // ---- Members --------------------------------------------------------------------
    CColumnTreeCtrlFast m_TreeCtrl;
    QList<QIcon> m_ImageList;
    int m_ImgRoot, m_ImgBranch, m_ImgLeaf;
    int m_nKind; // 0 CODESYS window, 1 tag-table window
    int m_MaxInitLevel;
    int m_bDirty;
    int m_bCaseSensitive;
    int m_nSortOrder;
    int m_nSortRequest;
    unsigned char m_MemSize;
    std::wstring m_Filter;
    std::vector<HandleEntry> m_Handles;
    unsigned m_Capacity;
    unsigned m_Count;
    std::unique_ptr<CTagNode*[]> m_Nodes;
    std::unique_ptr<ItemSlot[]> m_Items;
    unsigned m_SelIndex;
    HTREEITEM m_SelItem;
    CTagNode* m_SelNode;
    CTagHandle* m_SelHandle;
    bool m_bExtraInfoMode;

signals:
    void selChanged();
    void headerItemClicked(int column);
    void listed();

protected:
    // A column whose title is host text Text, fetched with message Message.
    struct HostColumn {
        int Text;
        unsigned Message; // UM_GET_TEXT or UM_GET_TEXT_EX
        int Width;
    };
    // Inserts the columns in order (left-aligned) and sets the first column's minimum
    // width to 150; nothing when the control has columns already.
    void InsertHostColumns(const HostColumn* columns, int count);
    void resizeEvent(QResizeEvent* event) override;
    // Column-0 text of item from node: copied name with subscripts, else the stored name.
    void SetItemName(HTREEITEM item, CTagHandle* handle, CTagNode* node);

private:
    void OnSelChanged(HTREEITEM oldItem, HTREEITEM newItem);
    void OnItemExpanding(HTREEITEM item, unsigned action);
    // New item for m_Nodes[index] under parent with its record, slot and details; with
    // placeholder, a "..." child when the node has children. Null on failure.
    HTREEITEM InsertNode(unsigned index, HTREEITEM parent, int handleIndex, bool placeholder);
    void ClearSelection();
    bool m_bCreated;
};
