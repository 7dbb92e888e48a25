/*
 * Implements a tab frame for a view in a tabbed QMdiArea that, unless the host has set m_bCanClose
 * to 1, turns the user's close into hiding the frame and taking it out of the area, then activates
 * another tab or tells the host none is left. It follows the area's activation signal, re-attached
 * by WatchArea whenever its parent changes or it is shown, and posts a message when it loses
 * activation.
 */
#include "CCodesysChildFrame.h"

#include "CHostWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMdiArea>

namespace {
void* CreateCodesysChildFrame(QWidget* parent) {
    return new CCodesysChildFrame(parent);
}
} // namespace

const CRuntimeClass CCodesysChildFrame::classCCodesysChildFrame = {"CCodesysChildFrame",
                                                                   &CreateCodesysChildFrame};

CCodesysChildFrame::CCodesysChildFrame(QWidget* parent) : QMdiSubWindow(parent) {}

CCodesysChildFrame::~CCodesysChildFrame() {
    // The area announces activation changes while the frame base goes away: stop
    // listening before only the base is left.
    if (m_pWatched) disconnect(m_pWatched, nullptr, this, nullptr);
}

void CCodesysChildFrame::SetTitle(const wchar_t* title) {
    m_strTitle = title ? QString::fromWCharArray(title) : QString();
    setWindowTitle(m_strTitle);
}

void CCodesysChildFrame::closeEvent(QCloseEvent* event) {
    OnClose(event);
}

void CCodesysChildFrame::OnClose(QCloseEvent* event) {
    QMdiArea* area = mdiArea();
    if (!area || area->viewMode() != QMdiArea::TabbedView) {
        event->ignore();
        return;
    }
    if (m_bCanClose == 1) {
        // WA_DeleteOnClose makes the base close delete the frame.
        setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow::closeEvent(event);
        return;
    }
    event->ignore();
    const QList<QMdiSubWindow*> tabs = area->subWindowList(QMdiArea::CreationOrder);
    // The position is taken before removal: with visible tabs A, B, C, closing B (1) activates C,
    // now at 1 in the remaining list, while closing C (2) finds only two left and falls back to A.
    int removed = tabs.indexOf(this);
    // Taking the frame out of the area removes its tab; the frame and its view live on,
    // hidden, until the host adds the frame again or closes it for real.
    hide();
    area->removeSubWindow(this);
    m_bActive = false;
    QList<QMdiSubWindow*> left;
    // Only visible frames count as remaining tabs.
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible()) left.append(w);
    if (!left.isEmpty()) {
        int next = removed >= 0 && removed < left.size() ? removed : 0;
        area->setActiveSubWindow(left[next]);
        return;
    }
    GetHostWindow()->Send(UM_FRAME_TABS_EMPTY, reinterpret_cast<HostWParam>(area), 0);
}

void CCodesysChildFrame::OnMDIActivate(QMdiSubWindow* gaining) {
    if (gaining == this) {
        m_bActive = true;
        return;
    }
    // Only a shown frame that was active reports the change; gaining may be null when the area has
    // no active frame left.
    if (m_bActive && isVisible())
        GetHostWindow()->Post(UM_FRAME_DEACTIVATED, reinterpret_cast<HostWParam>(this),
                              reinterpret_cast<HostLParam>(gaining));
    m_bActive = false;
}

void CCodesysChildFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    OnSize();
}

void CCodesysChildFrame::OnSize() {
    // An empty remembered title leaves whatever title the frame has.
    if (!m_strTitle.isEmpty() && windowTitle() != m_strTitle) setWindowTitle(m_strTitle);
}

bool CCodesysChildFrame::event(QEvent* event) {
    bool result = QMdiSubWindow::event(event);
    // The base handles the event first; a new parent or a show may put the frame in another area.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) WatchArea();
    return result;
}

void CCodesysChildFrame::WatchArea() {
    QMdiArea* area = mdiArea();
    if (area == m_pWatched) return;
    if (m_pWatched) disconnect(m_pWatched, &QMdiArea::subWindowActivated, this, nullptr);
    m_pWatched = area;
    // The signal reports only later changes, so the current active state is read directly.
    m_bActive = area && area->activeSubWindow() == this;
    if (area)
        connect(area, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow* gaining) { OnMDIActivate(gaining); });
}
