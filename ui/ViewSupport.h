#pragma once

#include "BusyIndicator.h"
#include "CCommandToolBar.h"
#include "CHostWindow.h"
#include "CTagTreeWndCodesys.h"
#include "CodesysDocument.h"

#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace internal {

// Shows the busy indicator over owner with text for the life of the scope (work that must
// stay on the GUI thread: listing, clearing).
class BusyScope {
public:
    BusyScope(QWidget* owner, const std::wstring& text) : m_pOwner(owner) {
        ShowBusyDialog(m_pOwner, 1, nullptr, text.c_str());
    }
    ~BusyScope() { ShowBusyDialog(m_pOwner, 0, nullptr, nullptr); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QWidget* m_pOwner;
};

// True when the path's extension (after the file name's last '.') is exactly "project".
inline bool HasProjectExtension(const std::wstring& path) {
    size_t slash = path.find_last_of(L"/\\");
    size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
    return path.compare(dot + 1, std::wstring::npos, L"project") == 0;
}

// Lists doc in tree the way every CODESYS view and dialog shows it: all memory kinds, two
// levels open. The result of UpdateCodesysTree (0: nothing listed).
inline int ListCodesysDocument(CTagTreeWndCodesys* tree, CodesysDocument* doc) {
    tree->SetMemSize(255);
    return tree->UpdateCodesysTree(doc, 2);
}

// Loads the chosen files into doc as the import commands of the views and the Tag List
// dialog do, the tree letting go of the document's nodes first: a project archive (the
// first path's extension is "project") alone, through its device choice over owner;
// otherwise every path in turn on the worker thread behind the busy indicator, each load
// starting from a cleared document, so the last one stays. markModified marks the
// document modified at each load. The result of the last load (1: loaded).
inline int LoadChosenFiles(QWidget* owner, CTagTreeWndCodesys* tree, CodesysDocument* doc,
                           const std::vector<std::wstring>& paths, const std::wstring& workFolder,
                           bool markModified) {
    if (paths.empty()) return 0;
    tree->DeleteSymbols();
    if (HasProjectExtension(paths.front())) {
        doc->Clear();
        if (markModified) doc->SetModifiedFlag(1);
        return doc->LoadVZProjectFile(paths.front(), workFolder, owner);
    }
    const std::wstring text = HostGetText(TEXT_LOADING);
    return RunBusyOperation(owner, nullptr, text.c_str(), [&] {
        int result = 0;
        for (const std::wstring& path : paths) {
            doc->Clear();
            if (markModified) doc->SetModifiedFlag(1);
            result = doc->LoadFile(path, workFolder, 0);
        }
        return result;
    });
}

// A view's toolbar from its resource: commands go to onCommand; onUpdate refreshes the
// command states every period ms while the view is shown, as idle-time updates would, but
// not while a long operation changes a document on its worker thread.
inline CCommandToolBar* MakeViewToolBar(QWidget* view, int resource, int period,
                                        std::function<void(int)> onCommand,
                                        std::function<void()> onUpdate) {
    auto* bar = new CCommandToolBar(view);
    bar->LoadToolBar(resource);
    bar->SetOwner(std::move(onCommand));
    auto* idle = new QTimer(view);
    QObject::connect(idle, &QTimer::timeout, view, [view, onUpdate] {
        if (view->isVisible() && !GetBusyDialog()) onUpdate();
    });
    idle->start(period);
    return bar;
}

// A view's layout: the toolbar across the top at its own height, the tree below it.
inline void PlaceBarAndTree(const QWidget* view, QToolBar* bar, QWidget* tree) {
    if (!bar || !tree) return;
    int height = bar->sizeHint().height();
    bar->setGeometry(0, 0, view->width(), height);
    tree->setGeometry(0, height, view->width(), qMax(0, view->height() - height));
}

} // namespace internal
