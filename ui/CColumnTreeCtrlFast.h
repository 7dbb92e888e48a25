#pragma once

#include "CCustomTreeChildCtrlFast.h"
#include "TagSymbolsExport.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

class QHeaderView;

// A tree with several text columns under a header: the inner tree (CCustomTreeChildCtrlFast)
// shows the hierarchy in column 0 and the record texts of columns 1 to 5; its header holds
// the column titles and scrolls horizontally together with the rows. The first column
// cannot be dragged narrower than its minimum width (100 until set).
//
// Signals repeat the inner tree's notifications as the control's own (so a parent sees
// one sender), plus headerItemClicked for a click on a column title.
class TAGSYMBOLS_EXPORT CColumnTreeCtrlFast : public QWidget {
    Q_OBJECT
public:
    enum { MaxColumns = 16 };

    explicit CColumnTreeCtrlFast(QWidget* parent = nullptr);
    ~CColumnTreeCtrlFast() override;

    // Places the control in parent with rect and names it "ctl<id>"; shown with
    // WS_VISIBLE. 1, or 0 when it was created already.
    int Create(unsigned long style, const QRect& rect, QWidget* parent, unsigned id);
    bool IsCreated() const { return m_bCreated; }

    CCustomTreeChildCtrlFast& GetTreeCtrl() { return m_Tree; }
    const CCustomTreeChildCtrlFast& GetTreeCtrl() const { return m_Tree; }
    QHeaderView* GetHeaderCtrl() const;

    // Column with title, format (LVCFMT_*) and width at index (clamped to the end); its
    // position, or -1 when 16 exist. A null title is empty.
    int InsertColumn(int index, const wchar_t* title, int format, int width);
    int DeleteColumn(int index); // 1, or 0 for a bad index
    int GetColumnCount() const;
    int GetColumnWidth(int index) const; // 0 for a bad index
    int GetTotalWidth() const { return m_TotalWidth; }
    void SetFirstColumnMinWidth(int width) { m_FirstColumnMinWidth = width; }
    int GetFirstColumnMinWidth() const { return m_FirstColumnMinWidth; }
    // Re-reads the column widths from the header (sum in GetTotalWidth()).
    void UpdateColumns();

    // Item under point (control coordinates; the horizontal offset is applied); null when
    // none. flags gets TVHT_* bits, column the column whose range holds the point (-1
    // outside every column). Both may be null.
    HTREEITEM HitTest(QPoint point, unsigned* flags = nullptr, int* column = nullptr) const;
    // Screen updates and per-row notifications off for a bulk change (false), on again
    // (true).
    void SetRedraw(bool redraw);

signals:
    void itemExpanding(HTREEITEM item, unsigned action);
    void selChanged(HTREEITEM oldItem, HTREEITEM newItem);
    void headerItemClicked(int column);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSectionResized(int index, int oldSize, int newSize);

    CCustomTreeChildCtrlFast m_Tree;
    int m_TotalWidth;
    int m_FirstColumnMinWidth;
    bool m_bColumnsUpdated; // set after every column update
    bool m_bAdjusting;      // the control itself changes a width
    int m_Widths[MaxColumns];
    bool m_bCreated;
};
