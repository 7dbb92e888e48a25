/*
 * Serves a tree of items to Qt views; each item's record is carved from a flat arena and used
 * directly as the QModelIndex internal pointer, so an HTREEITEM and a model index name the same
 * record. Sibling order lives in vectors: m_Top for the top level, and pooled m_Lists entries
 * picked by each item's List, with freed entries reused through m_FreeLists. Deleting a subtree
 * only marks its records Dead and unlinks them; arena room comes back only when ClearAll empties
 * the whole tree. Between nested BeginBulk and EndBulk calls, per-row signals are suppressed and
 * views get a single reset, followed by bulkEnded. Column titles and formats are kept apart from
 * the items.
 */
#include "CColumnTreeModel.h"

#include <QSize>

#include <algorithm>
#include <new>

// The item: the record the owner sees, then the tree links. Lives in the arena.
struct _TREEITEM {
    CColumnTreeModel::ItemRecord Rec;
    _TREEITEM* Parent; // null at top level
    // Kept equal to the item's index in its parent's list; every insert and delete renumbers the
    // siblings that follow.
    unsigned Row;      // position among the parent's children
    unsigned State;    // TVIS_* bits, plus Dead
    int Image;
    int SelectedImage;
    int List; // entry of the model's child lists, -1 without children
};

namespace {

// The high bit marks released records; GetItemState and SetItemState mask it off, so callers can
// neither read nor set it.
const unsigned Dead = 0x80000000u;

// These handles are markers, never records, so every accessor checks for them before
// dereferencing.
bool IsPseudo(HTREEITEM item) {
    return item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST;
}

QString FromWide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

// A row shows one line: line breaks and tabs of a text (multi-line comments) become
// spaces.
QString OneLine(const wchar_t* text) {
    QString line = FromWide(text);
    for (QChar& c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return line;
}

// LVCFMT_RIGHT and LVCFMT_CENTER map to their alignments, and any other format to left; text is
// always vertically centred.
QVariant AlignmentOf(int format) {
    const Qt::Alignment horizontal = format == LVCFMT_RIGHT    ? Qt::AlignRight
                                     : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                               : Qt::AlignLeft;
    return QVariant::fromValue(Qt::Alignment(horizontal | Qt::AlignVCenter));
}

} // namespace

CColumnTreeModel::CColumnTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_Arena(CTagLib::FlatMemInit(ArenaBlockSize)), m_Count(0),
      m_Bulk(0), m_RowHeight(0) {
    // The named registration lets signals carrying HTREEITEM be queued or recorded.
    qRegisterMetaType<HTREEITEM>("HTREEITEM"); // item arguments of queued or spied signals
}

CColumnTreeModel::~CColumnTreeModel() {
    CTagLib::FlatMemRelease(m_Arena);
}

// Null and TVI_ROOT both mean the top level. An item without children gives null, not an empty
// list, so callers must test the result.
std::vector<HTREEITEM>* CColumnTreeModel::Children(HTREEITEM parent) {
    if (!parent || parent == TVI_ROOT) return &m_Top;
    return parent->List < 0 ? nullptr : &m_Lists[size_t(parent->List)];
}

const std::vector<HTREEITEM>* CColumnTreeModel::Children(HTREEITEM parent) const {
    return const_cast<CColumnTreeModel*>(this)->Children(parent);
}

// A freed entry is reused before m_Lists grows. Growing can move the lists, so a pointer from an
// earlier Children call may then be stale; InsertItem therefore reads only the count before
// calling this.
std::vector<HTREEITEM>* CColumnTreeModel::MakeChildren(HTREEITEM parent) {
    if (std::vector<HTREEITEM>* list = Children(parent)) return list;
    try {
        if (m_FreeLists.empty()) {
            m_Lists.emplace_back();
            parent->List = int(m_Lists.size() - 1);
        } else {
            parent->List = m_FreeLists.back();
            m_FreeLists.pop_back();
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &m_Lists[size_t(parent->List)];
}

// Without copy, the caller's text pointer is stored and must outlive the item. Position: TVI_FIRST
// gives row 0, null or TVI_LAST gives the end, and a live sibling under the same parent gives the
// row after it. For children A, B and C with after B, the new item takes row 2 and C moves to 3.
HTREEITEM CColumnTreeModel::InsertItem(const wchar_t* text, bool copy, int image, int selectedImage,
                                       HTREEITEM parent, HTREEITEM after) {
    if (!m_Arena) return nullptr;
    // Normalised so that top-level items carry a null Parent.
    if (parent == TVI_ROOT) parent = nullptr;
    if (parent && (IsPseudo(parent) || (parent->State & Dead))) return nullptr;
    const std::vector<HTREEITEM>* existing = Children(parent);
    const size_t count = existing ? existing->size() : 0;
    size_t row = count;
    if (after == TVI_FIRST) {
        row = 0;
    } else if (after && after != TVI_LAST) {
        if (IsPseudo(after) || (after->State & Dead) || after->Parent != parent) return nullptr;
        row = after->Row + 1;
    }
    const wchar_t* stored = text;
    if (copy && text) {
        stored = CTagLib::FlatMemDupString(m_Arena, text);
        if (!stored) return nullptr;
    }
    auto* item = static_cast<_TREEITEM*>(CTagLib::FlatMemAlloc(m_Arena, sizeof(_TREEITEM)));
    if (!item) return nullptr;
    *item = _TREEITEM{};
    item->Rec.Text[0] = stored;
    item->Parent = parent;
    item->Image = image;
    item->SelectedImage = selectedImage;
    item->List = -1;
    std::vector<HTREEITEM>* list = MakeChildren(parent);
    if (!list) return nullptr;
    try {
        // Room before the views hear of the row, so the insert below cannot fail.
        if (list->size() == list->capacity()) list->reserve(std::max<size_t>(4, 2 * count));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // During bulk the pending reset covers the insert, so no row signal is sent.
    const bool notify = !InBulk();
    if (notify) beginInsertRows(IndexOf(parent), int(row), int(row));
    list->insert(list->begin() + std::ptrdiff_t(row), item);
    for (size_t r = row; r < list->size(); ++r)
        (*list)[r]->Row = unsigned(r);
    ++m_Count;
    if (notify) endInsertRows();
    return item;
}

// Each record in the subtree is marked Dead and uncounted, and each child list is emptied and
// returned to the pool. Records stay in the arena, so until the next ClearAll the Dead checks
// reject a stale handle.
void CColumnTreeModel::ReleaseSubtree(HTREEITEM item) {
    // Work list instead of recursion: trees may be deep.
    std::vector<HTREEITEM> pending{item};
    while (!pending.empty()) {
        HTREEITEM it = pending.back();
        pending.pop_back();
        it->State |= Dead;
        --m_Count;
        if (it->List >= 0) {
            std::vector<HTREEITEM>& kids = m_Lists[size_t(it->List)];
            pending.insert(pending.end(), kids.begin(), kids.end());
            kids.clear();
            m_FreeLists.push_back(it->List);
            it->List = -1;
        }
    }
}

// Records are not marked Dead here because their room is reused, so every HTREEITEM from before
// becomes unusable.
void CColumnTreeModel::ClearAll() {
    m_Top.clear();
    m_Lists.clear();
    m_FreeLists.clear();
    m_Count = 0;
    // Nothing refers to the records any more: their room can serve the next items.
    CTagLib::FlatMemClear(m_Arena);
}

int CColumnTreeModel::DeleteItem(HTREEITEM item) {
    // Null or TVI_ROOT removes everything with one reset, and returns 1 even for an empty tree.
    if (!item || item == TVI_ROOT) {
        const bool notify = !InBulk();
        if (notify) beginResetModel();
        ClearAll();
        if (notify) endResetModel();
        return 1;
    }
    // Returns 0 for any other pseudo handle and for an item already removed.
    if (IsPseudo(item) || (item->State & Dead)) return 0;
    std::vector<HTREEITEM>* list = Children(item->Parent);
    const int row = int(item->Row);
    const bool notify = !InBulk();
    // One row signal covers the whole subtree, because views reach its descendants only through
    // that row.
    if (notify) beginRemoveRows(IndexOf(item->Parent), row, row);
    list->erase(list->begin() + row);
    for (size_t r = size_t(row); r < list->size(); ++r)
        (*list)[r]->Row = unsigned(r);
    ReleaseSubtree(item);
    if (notify) endRemoveRows();
    return 1;
}

HTREEITEM CColumnTreeModel::GetParentItem(HTREEITEM item) const {
    return (!item || IsPseudo(item)) ? nullptr : item->Parent;
}

HTREEITEM CColumnTreeModel::GetChildItem(HTREEITEM item) const {
    // Null and TVI_ROOT both ask for the first top-level item.
    if (item && item != TVI_ROOT && IsPseudo(item)) return nullptr;
    const std::vector<HTREEITEM>* list = Children(item);
    return (list && !list->empty()) ? list->front() : nullptr;
}

HTREEITEM CColumnTreeModel::GetNextSiblingItem(HTREEITEM item) const {
    if (!item || IsPseudo(item)) return nullptr;
    const std::vector<HTREEITEM>* list = Children(item->Parent);
    // The last sibling gives null.
    return item->Row + 1 < list->size() ? (*list)[item->Row + 1] : nullptr;
}

HTREEITEM CColumnTreeModel::GetPrevSiblingItem(HTREEITEM item) const {
    if (!item || IsPseudo(item) || item->Row == 0) return nullptr;
    return (*Children(item->Parent))[item->Row - 1];
}

unsigned CColumnTreeModel::GetChildCount(HTREEITEM item) const {
    if (item && item != TVI_ROOT && IsPseudo(item)) return 0;
    const std::vector<HTREEITEM>* list = Children(item);
    return list ? unsigned(list->size()) : 0;
}

CColumnTreeModel::ItemRecord* CColumnTreeModel::GetRecord(HTREEITEM item) const {
    return (!item || IsPseudo(item)) ? nullptr : &item->Rec;
}

int CColumnTreeModel::SetItemText(HTREEITEM item, int column, const wchar_t* text, bool copy) {
    ItemRecord* rec = GetRecord(item);
    // A null text, an unknown item or a column outside TextColumns is refused with 0. Without
    // copy, the caller's pointer is stored as it is.
    if (!rec || !text || column < 0 || column >= TextColumns) return 0;
    const wchar_t* stored = copy ? CTagLib::FlatMemDupString(m_Arena, text) : text;
    if (!stored) return 0;
    rec->Text[column] = stored;
    if (!InBulk()) {
        const QModelIndex at = IndexOf(item, column);
        emit dataChanged(at, at, {Qt::DisplayRole});
    }
    return 1;
}

const wchar_t* CColumnTreeModel::GetItemText(HTREEITEM item, int column) const {
    const ItemRecord* rec = GetRecord(item);
    return (rec && column >= 0 && column < TextColumns) ? rec->Text[column] : nullptr;
}

int CColumnTreeModel::GetItemImage(HTREEITEM item) const {
    return (!item || IsPseudo(item)) ? -1 : item->Image;
}

unsigned CColumnTreeModel::GetItemState(HTREEITEM item, unsigned mask) const {
    return (!item || IsPseudo(item)) ? 0 : (item->State & mask & ~Dead);
}

void CColumnTreeModel::SetItemState(HTREEITEM item, unsigned state, unsigned mask) {
    if (!item || IsPseudo(item)) return;
    mask &= ~Dead;
    // Only bits in mask change: state 0x2 with mask 0x2 sets that bit and keeps every other bit.
    item->State = (item->State & ~mask) | (state & mask);
}

bool CColumnTreeModel::IsLive(HTREEITEM item) const {
    return item && !IsPseudo(item) && !(item->State & Dead);
}

QModelIndex CColumnTreeModel::IndexOf(HTREEITEM item, int column) const {
    // Dead and pseudo items give an invalid index, so signals never name a removed row.
    if (!item || IsPseudo(item) || (item->State & Dead)) return QModelIndex();
    return createIndex(int(item->Row), column, item);
}

HTREEITEM CColumnTreeModel::ItemOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<HTREEITEM>(index.internalPointer()) : nullptr;
}

void CColumnTreeModel::ItemChanged(HTREEITEM item) {
    if (InBulk() || !IsLive(item)) return;
    // One signal spans column 0 through the last column, and covers at least column 0 when no
    // titles exist.
    emit dataChanged(IndexOf(item, 0), IndexOf(item, std::max(0, columnCount() - 1)));
}

void CColumnTreeModel::BeginBulk() {
    // Only the outermost call starts the reset. After two BeginBulk calls, the first EndBulk does
    // nothing visible and the second ends the reset and emits bulkEnded; an extra EndBulk is
    // ignored.
    if (m_Bulk++ == 0) beginResetModel();
}

void CColumnTreeModel::EndBulk() {
    if (m_Bulk == 0) return;
    if (--m_Bulk == 0) {
        endResetModel();
        emit bulkEnded();
    }
}

int CColumnTreeModel::InsertColumn(int index, const QString& title, int format) {
    // Refused with -1 once MaxColumns titles exist; the index is clamped, so -5 becomes 0 and 99
    // becomes the end.
    if (m_Titles.size() >= size_t(MaxColumns)) return -1;
    index = std::clamp(index, 0, int(m_Titles.size()));
    beginInsertColumns(QModelIndex(), index, index);
    m_Titles.insert(m_Titles.begin() + index, title);
    m_Formats.insert(m_Formats.begin() + index, format);
    endInsertColumns();
    return index;
}

int CColumnTreeModel::DeleteColumn(int index) {
    if (index < 0 || index >= int(m_Titles.size())) return 0;
    beginRemoveColumns(QModelIndex(), index, index);
    m_Titles.erase(m_Titles.begin() + index);
    m_Formats.erase(m_Formats.begin() + index);
    endRemoveColumns();
    return 1;
}

int CColumnTreeModel::GetColumnFormat(int index) const {
    return (index >= 0 && index < int(m_Formats.size())) ? m_Formats[size_t(index)] : LVCFMT_LEFT;
}

void CColumnTreeModel::SetImages(const QList<QIcon>& images) {
    m_Images = images;
    // The signal covers the top-level rows only.
    if (!InBulk() && !m_Top.empty())
        emit dataChanged(IndexOf(m_Top.front()), IndexOf(m_Top.back()), {Qt::DecorationRole});
}

void CColumnTreeModel::SetRowHeight(int height) {
    // Negative heights become 0, which makes data return no size hint.
    m_RowHeight = std::max(0, height);
}

unsigned CColumnTreeModel::ArenaUsed() const {
    return m_Arena ? m_Arena->used : 0;
}

QModelIndex CColumnTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column-0 parents have children, and columns past columnCount() are invalid.
    if (row < 0 || column < 0 || column >= columnCount() || parent.column() > 0)
        return QModelIndex();
    const std::vector<HTREEITEM>* list = Children(ItemOf(parent));
    if (!list || size_t(row) >= list->size()) return QModelIndex();
    return createIndex(row, column, (*list)[size_t(row)]);
}

QModelIndex CColumnTreeModel::parent(const QModelIndex& child) const {
    HTREEITEM item = ItemOf(child);
    // Top-level items have a null Parent, so their parent is the invalid root index.
    if (!item || !item->Parent) return QModelIndex();
    return createIndex(int(item->Parent->Row), 0, item->Parent);
}

int CColumnTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const std::vector<HTREEITEM>* list = Children(ItemOf(parent));
    return list ? int(list->size()) : 0;
}

int CColumnTreeModel::columnCount(const QModelIndex&) const {
    // Items have at least the name column even before the owner adds its header.
    return std::max(1, int(m_Titles.size()));
}

bool CColumnTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant CColumnTreeModel::data(const QModelIndex& index, int role) const {
    HTREEITEM item = ItemOf(index);
    if (!item) return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The display text is flattened to one line while the tooltip keeps the full text; columns
        // past TextColumns show nothing.
        return column < TextColumns ? OneLine(item->Rec.Text[column]) : QString();
    case Qt::ToolTipRole:
        return column < TextColumns ? FromWide(item->Rec.Text[column]) : QString();
    case Qt::DecorationRole: {
        if (column != 0) return QVariant();
        const int image = item->Image; // one image serves both states here
        // An image index outside the list set by SetImages shows no icon.
        if (image < 0 || image >= m_Images.size()) return QVariant();
        return m_Images[image];
    }
    case Qt::TextAlignmentRole:
        return AlignmentOf(GetColumnFormat(column));
    case Qt::SizeHintRole:
        // Width 0 leaves the width to the view; only the row height is hinted.
        return m_RowHeight > 0 ? QVariant(QSize(0, m_RowHeight)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant CColumnTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal sections that have a title return data.
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_Titles.size()))
        return QVariant();
    if (role == Qt::DisplayRole) return m_Titles[size_t(section)];
    if (role == Qt::TextAlignmentRole) return AlignmentOf(m_Formats[size_t(section)]);
    return QVariant();
}

Qt::ItemFlags CColumnTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // The flags never include editing, so views cannot edit items in place.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
