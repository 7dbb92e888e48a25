#pragma once

#include "CHostWindow.h"
#include "TagSymbolsExport.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

// The busy indicator: a small window with a running progress bar (control 1192) and a
// text (control 1019) that frames a long operation. It lives on the GUI thread; while it
// is up its owner is disabled and input to other windows is blocked, but every window
// keeps painting.

// show == 1: shows the indicator over parent (centred on it, or on the screen when the
// parent is null, off screen or larger than the screen) with title (null: "KEZScreen")
// and text (null: the stock text), and returns 1 once it is up. A show while it is up
// only changes the texts and needs its own hide. Any other value hides it (the last
// outstanding hide does) and re-enables the parent: 1, or 0 when nothing was shown.
TAGSYMBOLS_EXPORT int ShowBusyDialog(QWidget* parent, int show, const wchar_t* title,
                                     const wchar_t* text);

// Shows the indicator, runs work on a worker thread while the GUI thread keeps
// dispatching events, hides the indicator and returns work's result (0 when it threw).
// work must not touch widgets. Call it from the GUI thread.
TAGSYMBOLS_EXPORT int RunBusyOperation(QWidget* parent, const wchar_t* title, const wchar_t* text,
                                       const std::function<int()>& work);

// Runs the document layer's long operations (archive imports) under the indicator;
// register one with SetBusyRunner. The owner passed to Run is a QWidget* or null.
class TAGSYMBOLS_EXPORT CBusyDialogRunner : public CBusyRunner {
public:
    int Run(void* owner, const wchar_t* text, const std::function<int()>& work) override;
};

// The current indicator window, or null when none is shown (for tests and hosts that
// place it themselves).
TAGSYMBOLS_EXPORT QWidget* GetBusyDialog();

namespace internal {
// Top-left corner of an indicator of size `size` over a parent with frame `parent` on a
// screen with area `screen`: centred over the parent, or on the screen when the parent
// rectangle is empty, has a negative right or bottom edge, or is wider or taller than
// the screen.
TAGSYMBOLS_EXPORT QPoint BusyIndicatorPosition(const QRect& parent, const QRect& screen,
                                               const QSize& size);
} // namespace internal
