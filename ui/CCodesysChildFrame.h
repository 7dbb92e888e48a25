#pragma once

#include "CRuntimeClass.h"
#include "TagSymbolsExport.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QString>

class QMdiArea;

// Tabbed child frame of a view. The user's close only hides the frame and removes its tab,
// so that the view keeps its state until the host allows the real close (m_bCanClose).
class TAGSYMBOLS_EXPORT CCodesysChildFrame : public QMdiSubWindow {
public:
    explicit CCodesysChildFrame(QWidget* parent = nullptr);
    ~CCodesysChildFrame() override;

    static const CRuntimeClass classCCodesysChildFrame;

    // Sets the window text and remembers it for later size changes.
    void SetTitle(const wchar_t* title);

    // Closes the frame (with its view) when m_bCanClose is 1; otherwise, when the frame is
    // a tab of a tabbed area, takes it out of the area and hides it, activates a remaining
    // tab, and sends UM_FRAME_TABS_EMPTY (wParam the area) to the host when none is left.
    // A frame that is not a tab ignores the close.
    void OnClose(QCloseEvent* event);
    // Posts UM_FRAME_DEACTIVATED (this frame, the frame gaining activation) when this
    // visible frame loses activation to gaining.
    void OnMDIActivate(QMdiSubWindow* gaining);
    // Puts the remembered title back (a size change may let the area rename the frame).
    void OnSize();

    int m_bCanClose = 0; // the host sets 1 when the frame may really close
    QString m_strTitle;  // the last title given to SetTitle

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void WatchArea();

    QPointer<QMdiArea> m_pWatched; // area whose activation changes this frame follows
    bool m_bActive = false;        // this frame was the area's active frame
};
