/*
 * Lists the nodes of one or more tag handles in a column tree control. UpdateTree gathers each
 * handle's nodes (all of them, or those that match the filter key) into one flat array, m_Nodes,
 * and fills a parallel array, m_Items, with each node's tree item (or null) and the index of its
 * handle. Each tree item stores its array index, so notifications lead back to both arrays. Levels
 * up to m_MaxInitLevel are inserted at once, and ExpandTree inserts deeper ones by scanning
 * forward when a parent first opens. SetFilter and Sort only mark the listing dirty, and the next
 * UpdateTree applies them and clears the selection.
 */
#include "CTagTreeWnd.h"

#include "CHostWindow.h"
#include "TagTreeImages.h"
#include "WindowStyle.h"

#include <QResizeEvent>

#include <algorithm>
#include <new>

namespace {

// The placeholder's text: one object, recognised by its address.
const wchar_t PlaceholderLiteral[] = L"...";

// Deepest level a full listing inserts.
const int InitLevels = 2;

} // namespace

// InsertNode gives placeholder children this same array, so a caller can compare its address to
// spot such an item.
const wchar_t* CTagTreeWnd::PlaceholderText() {
    return PlaceholderLiteral;
}

// Both sort orders start at -1, so no sort is applied until Sort requests another order.
CTagTreeWnd::CTagTreeWnd(QWidget* parent)
    : QWidget(parent), m_TreeCtrl(this), m_ImgRoot(-1), m_ImgBranch(-1), m_ImgLeaf(-1), m_nKind(0),
      m_MaxInitLevel(InitLevels), m_bDirty(0), m_bCaseSensitive(0), m_nSortOrder(-1),
      m_nSortRequest(-1), m_MemSize(0), m_Capacity(0), m_Count(0), m_SelIndex(0),
      m_SelItem(nullptr), m_SelNode(nullptr), m_SelHandle(nullptr), m_bExtraInfoMode(false),
      m_bCreated(false) {
    // Tree notifications drive the selection fields and the lazy insertion of children, and header
    // clicks are passed straight on as this window's own signal.
    connect(&m_TreeCtrl, &CColumnTreeCtrlFast::selChanged, this, &CTagTreeWnd::OnSelChanged);
    connect(&m_TreeCtrl, &CColumnTreeCtrlFast::itemExpanding, this, &CTagTreeWnd::OnItemExpanding);
    connect(&m_TreeCtrl, &CColumnTreeCtrlFast::headerItemClicked, this,
            &CTagTreeWnd::headerItemClicked);
}

CTagTreeWnd::~CTagTreeWnd() {
    // Nothing may reach the handles through the tree while it goes away.
    m_TreeCtrl.disconnect(this);
    // Releases the arrays and forgets the handles; the handles themselves are not deleted here.
    DeleteSymbols();
}

// A second call changes nothing and returns 0, so the images and the tree control are set up only
// once.
int CTagTreeWnd::Create(unsigned long style, const QRect& rect, QWidget* parent, unsigned id) {
    if (m_bCreated) return 0;
    if (parent) setParent(parent);
    setObjectName(QStringLiteral("ctl%1").arg(id));
    setFocusPolicy(Qt::TabFocus);
    setGeometry(rect);
    // The control is created tiny and then sized to the whole client area; resizeEvent keeps it
    // that size afterwards.
    m_TreeCtrl.Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 1, 1), this, TreeCtrlId);
    m_TreeCtrl.setGeometry(QRect(QPoint(0, 0), rect.size()));
    m_TreeCtrl.GetTreeCtrl().SetItemHeight(18);
    m_ImageList.clear();
    // Each image index is the list size just before its append, so after clear() they are 0, 1 and
    // 2 in that order.
    m_ImgRoot = int(m_ImageList.size());
    m_ImageList.append(internal::MakeRootImage());
    m_ImgBranch = int(m_ImageList.size());
    m_ImageList.append(internal::MakeBranchImage());
    m_ImgLeaf = int(m_ImageList.size());
    m_ImageList.append(internal::MakeLeafImage());
    m_TreeCtrl.GetTreeCtrl().Model().SetImages(m_ImageList);
    ClearSelection();
    m_bDirty = 0;
    m_bCreated = true;
    if (style & WS_VISIBLE) show();
    return 1;
}

void CTagTreeWnd::InsertHostColumns(const HostColumn* columns, int count) {
    if (m_TreeCtrl.GetColumnCount() > 0) return; // created before: keep the columns
    for (int i = 0; i < count; ++i) {
        // Column titles are host text, fetched by id with the message given in each entry.
        const std::wstring title = HostGetText(columns[i].Text, columns[i].Message);
        m_TreeCtrl.InsertColumn(i, title.c_str(), LVCFMT_LEFT, columns[i].Width);
    }
    m_TreeCtrl.SetFirstColumnMinWidth(150);
}

void CTagTreeWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_TreeCtrl.setGeometry(rect());
}

void CTagTreeWnd::ClearSelection() {
    m_SelIndex = 0;
    m_SelItem = nullptr;
    m_SelNode = nullptr;
    m_SelHandle = nullptr;
}

unsigned CTagTreeWnd::GetTotal() const {
    // Counts every node of every handle, ignoring the filter, so the sum is an upper bound for one
    // listing.
    unsigned total = 0;
    for (const HandleEntry& entry : m_Handles)
        if (entry.Handle) total += entry.Handle->Size();
    return total;
}

// Reallocates if needed, clears the tree, applies a pending sort, lists each handle's nodes into
// consecutive ranges of the arrays, then selects the first listed node.
int CTagTreeWnd::UpdateTree(int maxLevel) {
    if (!m_bDirty || m_Handles.empty()) return 0;
    if (!m_TreeCtrl.IsCreated()) return 0;
    const unsigned total = GetTotal();
    // Sized once per set of handles; a handle that grew past the room (reloaded without
    // DeleteSymbols) gets larger arrays instead of writing beyond them.
    if (m_Capacity == 0 || total > m_Capacity) {
        if (total == 0) return 0;
        // Spare room lets later listings reuse the arrays: for a total of 5000 nodes there are
        // 6000 slots, and no new allocation happens until the total passes 6000.
        const unsigned capacity = total + 1000;
        std::unique_ptr<CTagNode*[]> nodes(new (std::nothrow) CTagNode*[capacity]);
        std::unique_ptr<ItemSlot[]> items(new (std::nothrow) ItemSlot[capacity]);
        // On allocation failure the old arrays, count and tree stay as they were.
        if (!nodes || !items) return 0;
        m_Nodes = std::move(nodes);
        m_Items = std::move(items);
        m_Capacity = capacity;
    }
    // A negative level asks for all levels, but UpdateTreeDetail still caps it at m_MaxInitLevel.
    if (maxLevel < 0) maxLevel = CTagNode::MaxLevels;

    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    // Drawing is held off on both the wrapper and the inner tree while items are deleted and
    // inserted; 239 and 240 turn it back on.
    m_TreeCtrl.SetRedraw(false);
    tree.SetRedraw(false);
    ClearSelection();
    if (m_Count > 0) m_Count = 0;
    tree.DeleteAllItems();

    // Sorting happens only when the requested order differs from the applied one, and m_nSortOrder
    // then records what was applied.
    if (m_nSortRequest != m_nSortOrder) {
        m_nSortOrder = m_nSortRequest;
        for (HandleEntry& entry : m_Handles)
            if (entry.Handle) entry.Handle->Sort(m_nSortOrder, m_bCaseSensitive);
    }
    for (size_t i = 0; i < m_Handles.size(); ++i) {
        CTagHandle* handle = m_Handles[i].Handle;
        if (!handle) continue;
        // An empty handle also gets an add size of 0, the same as a handle where nothing matched.
        if (handle->Size() == 0) {
            handle->SetAddSize(0, m_bExtraInfoMode);
            continue;
        }
        // Each handle's range must fit what is left of the arrays (it does, unless a
        // handle changes while it is being listed).
        if (handle->Size() > m_Capacity - m_Count) {
            handle->SetAddSize(0, m_bExtraInfoMode);
            continue;
        }
        // The memory size code from SetMemSize reaches each handle just before it is listed.
        handle->SetMemSize(m_MemSize);
        // Each handle writes at the next free slot: if handle 0 lists 120 nodes into slots 0 to
        // 119, handle 1 starts at slot 120.
        CTagNode** out = m_Nodes.get() + m_Count;
        const int n = m_Filter.empty()
                          ? handle->GetAllNodes(out)
                          : handle->FilterName(m_Filter.c_str(), out, m_bCaseSensitive);
        // The count is stored even when nothing matched, so that row positions derived
        // from it (the tag tables' status rows) never come from an older listing.
        handle->SetAddSize(unsigned(std::max(n, 0)), m_bExtraInfoMode);
        if (n <= 0) continue;
        // m_Count is raised only after the range is inserted, so during insertion the new items'
        // indexes are still not below m_Count.
        UpdateTreeDetail(maxLevel, handle, int(i), m_Count, unsigned(n));
        m_Count += unsigned(n);
    }

    m_SelIndex = 0;
    if (m_Count > 0) {
        // The first listed node becomes the selection, set directly so that it does not depend on
        // a notification.
        m_SelNode = m_Nodes[0];
        m_SelItem = m_Items[0].Item;
        m_SelHandle = m_Handles[m_Items[0].HandleIndex].Handle;
        tree.SelectItem(m_SelItem);
    } else {
        tree.SelectItem(nullptr);
    }
    tree.SetRedraw(true);
    m_TreeCtrl.SetRedraw(true);
    m_TreeCtrl.update();
    m_bDirty = 0;
    // Sent only after a full rebuild, not on the early returns above.
    emit listed();
    return 1;
}

int CTagTreeWnd::ShowHandles(const std::vector<HandleEntry>& handles, int maxLevel) {
    // DeleteSymbols clears the filter key, so it is saved here and restored for the new listing.
    const std::wstring filter = m_Filter;
    DeleteSymbols();
    m_Filter = filter;
    for (const HandleEntry& entry : handles) {
        if (!entry.Handle) continue;
        // A new listing keeps the order the user picked.
        if (m_nSortOrder >= 0) entry.Handle->Sort(m_nSortOrder, m_bCaseSensitive);
        m_Handles.push_back(entry);
    }
    if (m_Handles.empty()) return 0;
    // Forces the rebuild even when nothing else changed.
    m_bDirty = 1;
    return UpdateTree(maxLevel);
}

// A node with dimensions shows its name with subscripts. If that text is missing or cannot be set,
// the item falls back to the handle's stored name text.
void CTagTreeWnd::SetItemName(HTREEITEM item, CTagHandle* handle, CTagNode* node) {
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    CTagDefinition::TreeInfo info{};
    CTagHandle::GetTreeInfo(node, &info);
    if (info.DimCount > 0) {
        if (const wchar_t* name = handle->GetNameText(node, 1, nullptr, nullptr, 0)) {
            if (tree.SetItemText(item, 0, name)) return;
        }
    }
    // Plain names (and names too long to decorate) are the node's own text.
    tree.SetItemTextRef(item, 0, handle->GetNameTextRef(node));
}

HTREEITEM CTagTreeWnd::InsertNode(unsigned index, HTREEITEM parent, int handleIndex,
                                  bool placeholder) {
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    CTagNode* node = m_Nodes[index];
    CTagHandle* handle = m_Handles[size_t(handleIndex)].Handle;
    CTagDefinition::TreeInfo info{};
    const int level = CTagHandle::GetTreeInfo(node, &info);
    // Level-0 nodes get the root image, accessible nodes the leaf image, and the rest the branch
    // image.
    const int image = level == 0 ? m_ImgRoot : info.Accessible ? m_ImgLeaf : m_ImgBranch;
    HTREEITEM item =
        tree.InsertItem(nullptr, image, image, level == 0 ? TVI_ROOT : parent, TVI_LAST);
    if (!item) return nullptr;
    SetItemName(item, handle, node);
    // If the placeholder cannot be inserted, the new item is removed, so no item claims children
    // it can never show.
    if (placeholder && info.HasChild && !tree.InsertItem(PlaceholderLiteral, item, TVI_LAST)) {
        tree.DeleteItem(item);
        return nullptr;
    }
    // The stored index is how OnSelChanged, OnItemExpanding and SelectItem map an item back to its
    // slot.
    tree.SetItemIndex(item, index);
    m_Items[index] = ItemSlot{item, static_cast<unsigned short>(handleIndex)};
    UpdateItemDetail(item, handle, node);
    return item;
}

int CTagTreeWnd::UpdateTreeDetail(int maxLevel, CTagHandle* handle, int handleIndex, unsigned first,
                                  unsigned count) {
    (void)handle; // the slot's handle index names it
    // Nodes deeper than this limit stay without items until their parent is expanded. Nodes
    // exactly at the limit get a placeholder child if they have children.
    const int limit = std::min(maxLevel, m_MaxInitLevel);
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    // parents[L] holds the latest item inserted at level L, which is the parent of any node at
    // level L+1 that follows.
    HTREEITEM parents[CTagNode::MaxLevels + 2] = {};
    int previous = -1;
    const unsigned short slotHandle = static_cast<unsigned short>(handleIndex);
    for (unsigned k = first; k < first + count; ++k) {
        CTagDefinition::TreeInfo info{};
        const int level = CTagHandle::GetTreeInfo(m_Nodes[k], &info);
        // A node is skipped, with a null slot, when it is too deep or when no item exists for its
        // level's parent (for example, when the filter left that parent out).
        if (level > limit || level < 0 || (level > 0 && !parents[level - 1])) {
            m_Items[k] = ItemSlot{nullptr, slotHandle};
            continue;
        }
        HTREEITEM item =
            InsertNode(k, level > 0 ? parents[level - 1] : TVI_ROOT, handleIndex, level == limit);
        // When an insertion fails, the rest of the range keeps null slots. Those nodes stay in the
        // array but are not shown, and the result is still 1.
        if (!item) {
            for (unsigned rest = k; rest < first + count; ++rest)
                m_Items[rest] = ItemSlot{nullptr, slotHandle};
            return 1;
        }
        // The parent is opened when its first child is placed. Any expanding notification this
        // causes is ignored by OnItemExpanding, because these indexes are not yet below m_Count.
        if (level > 0 && level > previous) tree.Expand(parents[level - 1], TVE_EXPAND);
        parents[level] = item;
        parents[level + 1] = nullptr; // a deeper node needs this item as its parent
        previous = level;
    }
    return 1;
}

int CTagTreeWnd::UpdateItemDetail(HTREEITEM item, CTagHandle* handle, CTagNode* node) {
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    // Column 1 takes the type text by reference and column 2 takes the address text.
    tree.SetItemTextRef(item, 1, handle->GetTypeText(node));
    tree.SetItemText(item, 2, handle->GetAddrText(node));
    return 1;
}

void CTagTreeWnd::OnItemExpanding(HTREEITEM item, unsigned action) {
    // Only openings matter, and only while something is listed.
    if (m_Count == 0 || action != TVE_EXPAND) return;
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    if (!tree.GetChildItem(item)) return;
    const unsigned k = tree.GetItemIndex(item);
    // The slot must still hold this exact item; this skips items whose index does not belong to
    // the current listing.
    if (k >= m_Count || m_Items[k].Item != item) return;
    ExpandTree(k, CTagHandle::GetLevel(m_Nodes[k]));
}

int CTagTreeWnd::ExpandTree(unsigned index, int level) {
    if (index >= m_Count) return 0;
    HTREEITEM item = m_Items[index].Item;
    if (!item) return 0;
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    tree.SetRedraw(false);
    // A first child that is not the placeholder means the children were inserted before.
    if (HTREEITEM child = tree.GetChildItem(item)) {
        if (tree.GetItemText(child, 0) != PlaceholderLiteral) {
            tree.SetRedraw(true);
            return 1; // filled already
        }
        tree.DeleteItem(child);
    }
    const int childLevel = level + 1;
    const int handleIndex = m_Items[index].HandleIndex;
    // Scans the subtree that follows in the array. Nodes one level down become children, deeper
    // ones are skipped (they are inserted when their own parent opens), and the first node at the
    // item's level or above ends the scan. Example: item at index 10, level 2, with levels 3, 4,
    // 3, 2 at indexes 11 to 14: it inserts 11 and 13 and stops at 14.
    for (unsigned k = index + 1; k < m_Count; ++k) {
        const int at = CTagHandle::GetLevel(m_Nodes[k]);
        if (at > childLevel) continue;
        if (at < childLevel) break;
        if (m_Items[k].Item) continue; // shown already
        // A failed insertion stops the scan, leaving later children without items.
        if (!InsertNode(k, item, handleIndex, true)) break;
    }
    tree.SetRedraw(true);
    return 1;
}

void CTagTreeWnd::OnSelChanged(HTREEITEM, HTREEITEM newItem) {
    // A null new item leaves the old selection fields in place.
    if (m_Count == 0 || !newItem) return;
    const unsigned k = m_TreeCtrl.GetTreeCtrl().GetItemIndex(newItem);
    if (k >= m_Count) return;
    m_SelItem = newItem;
    m_SelIndex = k;
    m_SelNode = m_Nodes[k];
    m_SelHandle = m_Handles[m_Items[k].HandleIndex].Handle;
    emit selChanged();
}

int CTagTreeWnd::SelectItem(CTagNode* node, int refreshNames) {
    if (m_Count == 0 || !node) return 0;
    unsigned index = 0;
    // Finds the node by a linear search of the listed nodes, so a node that is not listed yields
    // 0.
    while (index < m_Count && m_Nodes[index] != node)
        ++index;
    if (index == m_Count) return 0;
    CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
    if (!m_Items[index].Item) {
        // A root node without an item has no parent to expand, so it cannot be shown.
        if (!CTagHandle::GetParent(node)) return 0;
        // Ancestors' list indexes, nearest first; each stands before its descendants.
        std::vector<unsigned> chain{index};
        unsigned at = index;
        for (CTagNode* up = CTagHandle::GetParent(node); up; up = CTagHandle::GetParent(up)) {
            // Ancestors come before their descendants in the array, so each search continues
            // backwards from where the last one stopped.
            while (at > 0 && m_Nodes[at - 1] != up)
                --at;
            if (at == 0) return 0; // an ancestor is not listed
            // At this point m_Nodes[at - 1] is the ancestor, so the pre-decrement records the
            // ancestor's own index.
            chain.push_back(--at);
        }
        // From the top down, insert each missing link by expanding its parent.
        for (size_t i = chain.size() - 1; i > 0; --i) {
            const unsigned parent = chain[i], next = chain[i - 1];
            if (!m_Items[next].Item) ExpandTree(parent, CTagHandle::GetLevel(m_Nodes[parent]));
        }
        if (!m_Items[index].Item) return 0;
    }
    HTREEITEM item = m_Items[index].Item;
    if (refreshNames) {
        // Rebuilds the names up the item chain, since their subscripts may have changed. Items
        // whose slot does not match are skipped.
        for (HTREEITEM at = item; at; at = tree.GetParentItem(at)) {
            const unsigned k = tree.GetItemIndex(at);
            if (k < m_Count && m_Items[k].Item == at)
                SetItemName(at, m_Handles[m_Items[k].HandleIndex].Handle, m_Nodes[k]);
        }
    }
    tree.SelectItem(item);
    // The notification has filled the selection; set it again in case it was not sent.
    m_SelIndex = index;
    m_SelNode = node;
    m_SelItem = item;
    m_SelHandle = m_Handles[m_Items[index].HandleIndex].Handle;
    tree.EnsureVisible(item);
    return 1;
}

int CTagTreeWnd::SelectItem(const wchar_t* tagText) {
    if (m_Count == 0 || !tagText) return 0;
    int prefixLen = 0, nameLen = 0, bit = -1;
    // The parser reports where the name starts, its length, and a bit number, which is -1 without
    // one.
    const wchar_t* name = CTagLib::ParseTagAddressBuf(tagText, &prefixLen, &nameLen, &bit);
    if (!name) return 0;
    for (HandleEntry& entry : m_Handles) {
        if (!entry.Handle) continue;
        CTagNode* node = entry.Handle->Search(name, nameLen, 1, L'.');
        if (!node) continue;
        // A bit number must lie below the node's bit range (with a range of 8, bit 7 is accepted
        // and bit 8 is not); otherwise the search moves on to the next handle.
        if (bit < 0 || bit < CTagHandle::GetBitRange(node)) return SelectItem(node, 1);
    }
    return 0;
}

int CTagTreeWnd::SelectItem(std::wstring& tagText) {
    return SelectItem(tagText.c_str());
}

void* CTagTreeWnd::GetSelectedDoc() const {
    if (!m_SelHandle || m_SelIndex >= m_Count) return nullptr;
    // The document is the one paired with the selected slot's handle in m_Handles.
    return m_Handles[m_Items[m_SelIndex].HandleIndex].Doc;
}

int CTagTreeWnd::GetSelectedName(std::string& name, std::string& type) {
    if (!m_SelNode || !m_SelHandle) return 0;
    const char* full = m_SelHandle->GetResolvedTextM(m_SelNode, 1, nullptr, nullptr, 0, 0, 0);
    name = full ? full : "<not_resolved>";
    const char* typeText = m_SelHandle->GetTypeTextM(m_SelNode);
    type = typeText ? typeText : "";
    return 1;
}

int CTagTreeWnd::GetSelectedName(std::wstring& name, std::wstring& type) {
    if (!m_SelNode || !m_SelHandle) return 0;
    const wchar_t* full = m_SelHandle->GetResolvedText(m_SelNode, 1, nullptr, nullptr, 0, 0, 0);
    name = full ? full : L"<not_resolved>";
    const wchar_t* typeText = m_SelHandle->GetTypeText(m_SelNode);
    type = typeText ? typeText : L"";
    return 1;
}

int CTagTreeWnd::GetSelectedRootName(std::string& name) {
    if (!m_SelNode || !m_SelHandle) return 0;
    const char* root = m_SelHandle->GetNameTextM(nullptr, 1, nullptr, nullptr, 0);
    name = root ? root : "";
    return 1;
}

int CTagTreeWnd::GetSelectedRootName(std::wstring& name) {
    if (!m_SelNode || !m_SelHandle) return 0;
    const wchar_t* root = m_SelHandle->GetNameText(nullptr, 1, nullptr, nullptr, 0);
    name = root ? root : L"";
    return 1;
}

int CTagTreeWnd::GetSelectedArrayRange(int max, int* const index, int* const upper,
                                       int* const lower) {
    if (!m_SelNode) return 0;
    u16 idx[3] = {}, up[3] = {}, low[3] = {};
    int n = CTagHandle::GetDimension(m_SelNode, idx, up, low);
    if (n < 0) return n;
    // At most 3 dimensions are copied: a node with 2 dimensions and max 5 gives 2, and a max of 0
    // or below gives 0. A negative count from the node is returned unchanged.
    n = std::min(n, std::clamp(max, 0, 3));
    for (int d = 0; d < n; ++d) {
        if (index) index[d] = idx[d];
        if (upper) upper[d] = up[d];
        if (lower) lower[d] = low[d];
    }
    return n;
}

int CTagTreeWnd::SetSelectedArrayRange(int count, int* const index, int* const upper,
                                       int* const lower) {
    if (!m_SelNode || !index) return 0;
    const int dims = CTagHandle::GetDimension(m_SelNode, nullptr, nullptr, nullptr);
    // The node's own count, the caller's count and 3 give the limit. A negative dimension count
    // returns 0 with nothing set.
    const int n = std::min(std::min(dims, count), 3);
    if (n < 0) return 0;
    u16 idx[3] = {}, up[3] = {}, low[3] = {};
    for (int d = 0; d < n; ++d) {
        // Each value is cut to 16 bits before it is passed on.
        idx[d] = static_cast<u16>(index[d]);
        if (upper) up[d] = static_cast<u16>(upper[d]);
        if (lower) low[d] = static_cast<u16>(lower[d]);
    }
    const int result =
        CTagHandle::SetDimension(m_SelNode, n, idx, upper ? up : nullptr, lower ? low : nullptr);
    // The column-0 text shows the subscripts, so the item's name is rebuilt and the view repainted
    // after a successful change.
    if (result >= 0 && m_SelItem && m_SelHandle) {
        SetItemName(m_SelItem, m_SelHandle, m_SelNode);
        m_TreeCtrl.GetTreeCtrl().viewport()->update();
    }
    return result;
}

int CTagTreeWnd::GetSelectedBitRange() {
    return m_SelNode ? CTagHandle::GetBitRange(m_SelNode) : 0;
}

int CTagTreeWnd::IsTailSelected() {
    return (m_SelNode && !CTagHandle::GetChild(m_SelNode)) ? 1 : 0;
}

int CTagTreeWnd::IsAccessible() {
    return (m_SelNode && m_SelHandle) ? m_SelHandle->IsAccessible(m_SelNode) : 0;
}

void CTagTreeWnd::SetFilter(const wchar_t* key, int caseSensitive) {
    // A null key means an empty key, which lists all nodes.
    const std::wstring wanted = key ? key : L"";
    // Only real changes mark the listing dirty; the rebuild waits for the next UpdateTree.
    if (wanted != m_Filter) {
        m_Filter = wanted;
        m_bDirty = 1;
    }
    if (caseSensitive != m_bCaseSensitive) {
        m_bCaseSensitive = caseSensitive;
        m_bDirty = 1;
    }
}

void CTagTreeWnd::Sort(int order, int caseSensitive) {
    // The case flag is stored whether or not the order changes.
    m_bCaseSensitive = caseSensitive;
    // A negative order toggles the applied one: -1 or 0 becomes 1, and 1 becomes 0.
    if (order < 0) order = m_nSortOrder < 1 ? 1 : 0;
    m_nSortRequest = order;
    if (m_nSortRequest != m_nSortOrder) m_bDirty = 1;
}

void CTagTreeWnd::SetMemSize(unsigned char code) {
    // Applied to each handle at the next UpdateTree, not at once.
    m_MemSize = code;
}

void CTagTreeWnd::DeleteSymbols() {
    m_bDirty = 0;
    m_Filter.clear();
    // Tree items are deleted only when something was listed. The arrays are freed so the next
    // UpdateTree allocates them again for the new total.
    if (m_Capacity > 0) {
        if (m_Count > 0) {
            ClearSelection();
            m_Count = 0;
            CCustomTreeChildCtrlFast& tree = m_TreeCtrl.GetTreeCtrl();
            tree.SetRedraw(false);
            tree.DeleteAllItems();
            tree.SetRedraw(true);
        }
        m_Nodes.reset();
        m_Items.reset();
        m_Capacity = 0;
    }
    m_Handles.clear();
}
