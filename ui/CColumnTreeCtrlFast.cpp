/*
 * Wraps an inner tree whose header it sets up with interactive, clickable, fixed-order columns,
 * and re-emits the tree's expanding and selection signals and the header's clicks as its own. A
 * cache of up to MaxColumns widths and their sum is refreshed by UpdateColumns after each insert,
 * delete or user resize. m_bAdjusting marks widths the control sets itself, so OnSectionResized
 * ignores the sectionResized signals these raise. HitTest classifies a point by mapping it into
 * the inner tree's viewport.
 */
#include "CColumnTreeCtrlFast.h"

#include "WindowStyle.h"

#include <QHeaderView>
#include <QResizeEvent>

#include <algorithm>

CColumnTreeCtrlFast::CColumnTreeCtrlFast(QWidget* parent)
    : QWidget(parent), m_Tree(this), m_TotalWidth(0), m_FirstColumnMinWidth(100),
      m_bColumnsUpdated(false), m_bAdjusting(false), m_Widths{}, m_bCreated(false) {
    QHeaderView* header = m_Tree.header();
    // No stretching and a 1-pixel header minimum keep each column exactly as wide as set; the
    // first column's own minimum is enforced in OnSectionResized instead.
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(1);
    connect(header, &QHeaderView::sectionResized, this, &CColumnTreeCtrlFast::OnSectionResized);
    connect(header, &QHeaderView::sectionClicked, this, &CColumnTreeCtrlFast::headerItemClicked);
    connect(&m_Tree, &CCustomTreeChildCtrlFast::itemExpanding, this,
            &CColumnTreeCtrlFast::itemExpanding);
    connect(&m_Tree, &CCustomTreeChildCtrlFast::selChanged, this, &CColumnTreeCtrlFast::selChanged);
    // Fills the width cache right away, so GetTotalWidth is valid before Create.
    UpdateColumns();
}

CColumnTreeCtrlFast::~CColumnTreeCtrlFast() = default;

int CColumnTreeCtrlFast::Create(unsigned long style, const QRect& rect, QWidget* parent,
                                unsigned id) {
    // A second Create changes neither parent nor geometry.
    if (m_bCreated) return 0;
    if (parent) setParent(parent);
    setObjectName(QStringLiteral("ctl%1").arg(id));
    setGeometry(rect);
    // The inner tree fills the control from its origin; resizeEvent keeps it that way.
    m_Tree.setGeometry(QRect(QPoint(0, 0), rect.size()));
    m_bCreated = true;
    UpdateColumns();
    if (style & WS_VISIBLE) show();
    return 1;
}

QHeaderView* CColumnTreeCtrlFast::GetHeaderCtrl() const {
    return m_Tree.header();
}

int CColumnTreeCtrlFast::InsertColumn(int index, const wchar_t* title, int format, int width) {
    const QString text = title ? QString::fromWCharArray(title) : QString();
    const int at = m_Tree.Model().InsertColumn(index, text, format);
    // The model clamps the index and returns -1 once the column limit is reached; a negative width
    // becomes 0.
    if (at < 0) return -1;
    // Setting the flag keeps OnSectionResized from applying the minimum-width rule to this
    // programmatic width.
    m_bAdjusting = true;
    m_Tree.header()->resizeSection(at, std::max(0, width));
    m_bAdjusting = false;
    UpdateColumns();
    return at;
}

int CColumnTreeCtrlFast::DeleteColumn(int index) {
    if (!m_Tree.Model().DeleteColumn(index)) return 0;
    UpdateColumns();
    return 1;
}

int CColumnTreeCtrlFast::GetColumnCount() const {
    return m_Tree.Model().GetColumnTitleCount();
}

int CColumnTreeCtrlFast::GetColumnWidth(int index) const {
    // Any index outside the cached range reads 0 rather than touching the header.
    return (index >= 0 && index < std::min(GetColumnCount(), int(MaxColumns))) ? m_Widths[index]
                                                                               : 0;
}

void CColumnTreeCtrlFast::UpdateColumns() {
    const int count = std::min(GetColumnCount(), int(MaxColumns));
    m_TotalWidth = 0;
    // Slots past the column count are zeroed, so a deleted column drops out of the sum. For
    // example, widths 100, 80 and 60 total 240; after one column is deleted, the third slot
    // becomes 0.
    for (int i = 0; i < MaxColumns; ++i) {
        m_Widths[i] = i < count ? m_Tree.header()->sectionSize(i) : 0;
        m_TotalWidth += m_Widths[i];
    }
    m_bColumnsUpdated = true;
    m_Tree.viewport()->update();
}

void CColumnTreeCtrlFast::OnSectionResized(int index, int oldSize, int newSize) {
    if (m_bAdjusting) return;
    // Only a narrowing of column 0 that ends below the minimum is undone. With a minimum of 100, a
    // drag from 120 to 95 snaps back to 120, a drag to 105 is kept, and a column already below 100
    // can still widen.
    if (index == 0 && newSize < m_FirstColumnMinWidth && newSize < oldSize) {
        // Narrower than the minimum: refused, the column keeps its width.
        m_bAdjusting = true;
        m_Tree.header()->resizeSection(0, oldSize);
        m_bAdjusting = false;
        return;
    }
    UpdateColumns();
}

HTREEITEM CColumnTreeCtrlFast::HitTest(QPoint point, unsigned* flags, int* column) const {
    unsigned hit = TVHT_NOWHERE;
    int col = -1;
    HTREEITEM item = nullptr;
    // Points outside the viewport, such as over the header, give TVHT_NOWHERE, column -1 and a
    // null item.
    const QPoint inView = m_Tree.viewport()->mapFrom(this, point);
    if (m_Tree.viewport()->rect().contains(inView)) {
        const QHeaderView* header = m_Tree.header();
        // logicalIndexAt yields -1 past the last column.
        col = header->logicalIndexAt(inView.x());
        // The row under the point, whatever column the point is in.
        const QModelIndex row =
            m_Tree.indexAt(QPoint(header->sectionViewportPosition(0), inView.y()));
        item = m_Tree.Model().ItemOf(row);
        if (item) {
            const QRect cell = m_Tree.visualRect(m_Tree.Model().IndexOf(item, 0));
            // Cell left edge and the 18-pixel icon allowance (used only when the item has an
            // image) split the row. For a cell starting at x 40 with an image: x 30 is indent, x
            // 50 is icon, and x 60 is label in column 0 or right in any other column.
            const int textLeft = cell.left() + (m_Tree.Model().GetItemImage(item) >= 0 ? 18 : 0);
            if (inView.x() < cell.left())
                hit = TVHT_ONITEMINDENT;
            else if (inView.x() < textLeft)
                hit = TVHT_ONITEMICON;
            else if (col == 0)
                hit = TVHT_ONITEMLABEL;
            else
                hit = TVHT_ONITEMRIGHT;
        }
    }
    if (flags) *flags = hit;
    if (column) *column = col;
    return item;
}

void CColumnTreeCtrlFast::SetRedraw(bool redraw) {
    m_Tree.SetRedraw(redraw, true);
    setUpdatesEnabled(redraw);
}

void CColumnTreeCtrlFast::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the inner tree covering the whole control.
    m_Tree.setGeometry(rect());
}
