/*
 * Shows one process-wide, application-modal busy window, an endless progress bar over a line of
 * text, while long work runs. ShowBusyDialog builds it through MakeDialog, SetTexts and Place, and
 * keeps it in the single BusyState behind g_pBusy. Nested shows raise a depth count, and the last
 * matching hide tears everything down. RunBusyOperation brackets a worker-thread job with one show
 * and one hide while a local event loop keeps the GUI alive.
 */
#include "BusyIndicator.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <memory>

namespace {

// The stock text of the indicator ("data processing in progress").
const wchar_t* const DefaultText = L"\u8cc7\u6599\u8655\u7406\u4e2d";
const wchar_t* const DefaultTitle = L"KEZScreen";

// Lives from the first show to the hide that drops Depth to zero; the QPointers go null if their
// widgets are deleted meanwhile.
struct BusyState {
    QPointer<QWidget> Parent;     // owner, disabled while the indicator is up
    QPointer<QWidget> PrevActive; // window active before the indicator appeared
    QPointer<QDialog> Dialog;
    bool ParentWasEnabled = true;
    // Starts at 1 because the show that creates the state counts as the first.
    int Depth = 1; // shows not yet matched by a hide
};

BusyState* g_pBusy = nullptr;

QDialog* MakeDialog(QWidget* parent) {
    // Built like dialog 732: a progress bar over one line of text, no buttons.
    auto* dialog = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setObjectName(QStringLiteral("ctl732"));
    // Closing must not delete the window; the final hide deletes it through BusyState.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Blocks input everywhere while other windows go on painting, as when the long
    // operation held the GUI thread.
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* bar = new QProgressBar(dialog);
    bar->setObjectName(QStringLiteral("ctl1192"));
    bar->setRange(0, 0); // running indicator without a position
    bar->setTextVisible(false);
    bar->setFixedHeight(22);
    auto* label = new QLabel(QString::fromWCharArray(DefaultText), dialog);
    label->setObjectName(QStringLiteral("ctl1019"));
    label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    layout->addWidget(bar);
    layout->addWidget(label);
    dialog->setFixedWidth(320);
    dialog->adjustSize();
    return dialog;
}

// A null title gives the default and a non-null empty one keeps the current title; a null or empty
// text keeps the label as it is, so a nested show may change only the title.
void SetTexts(QDialog* dialog, const wchar_t* title, const wchar_t* text) {
    const QString titleText = QString::fromWCharArray(title ? title : DefaultTitle);
    if (!titleText.isEmpty()) dialog->setWindowTitle(titleText);
    if (text && *text) {
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("ctl1019")))
            label->setText(QString::fromWCharArray(text));
    }
}

// With a null parent, frame stays an empty QRect, which makes BusyIndicatorPosition centre on the
// screen; without any screen a 1024×768 area is assumed.
void Place(QDialog* dialog, QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // The owner's own rectangle on the screen (a child view, or a whole window).
    QRect frame;
    if (parent)
        frame = parent->isWindow() ? parent->frameGeometry()
                                   : QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    dialog->move(internal::BusyIndicatorPosition(frame, area, dialog->frameGeometry().size()));
}

} // namespace

// Example: parent (100,100) 800×600, screen 1920×1080, size 320×80 gives x = 100 + (800-320)/2 =
// 340 and y = 100 + (600-80)/2 = 360; a parent 2000 wide would centre on the screen instead.
QPoint internal::BusyIndicatorPosition(const QRect& parent, const QRect& screen,
                                       const QSize& size) {
    const bool onScreen = !parent.isEmpty() && parent.right() >= 0 && parent.bottom() >= 0 &&
                          parent.width() <= screen.width() && parent.height() <= screen.height();
    const QRect around = onScreen ? parent : screen;
    return QPoint(around.left() + (around.width() - size.width()) / 2,
                  around.top() + (around.height() - size.height()) / 2);
}

int ShowBusyDialog(QWidget* parent, int show, const wchar_t* title, const wchar_t* text) {
    if (show == 1) {
        if (g_pBusy) { // already up: new texts, one more hide to come
            // A nested show ignores parent, so the first caller's owner stays disabled.
            if (g_pBusy->Dialog) SetTexts(g_pBusy->Dialog, title, text);
            ++g_pBusy->Depth;
            return 1;
        }
        auto state = std::make_unique<BusyState>();
        state->Parent = parent;
        state->PrevActive = QApplication::activeWindow();
        if (parent) {
            // Remembered so that a parent that was already disabled stays disabled after the hide.
            state->ParentWasEnabled = parent->isEnabled();
            parent->setEnabled(false);
        }
        QDialog* dialog = MakeDialog(parent ? parent->window() : nullptr);
        state->Dialog = dialog;
        SetTexts(dialog, title, text);
        Place(dialog, parent);
        dialog->show();
        g_pBusy = state.release();
        // Let the window appear before the caller starts working.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return 1;
    }
    if (!g_pBusy) return 0;
    // Any value other than 1 hides; with Depth 2 the first hide only lowers it to 1 and returns 1.
    if (--g_pBusy->Depth > 0) return 1;
    std::unique_ptr<BusyState> state(g_pBusy);
    g_pBusy = nullptr;
    if (state->Parent && state->ParentWasEnabled) state->Parent->setEnabled(true);
    delete state->Dialog.data();
    if (state->PrevActive) {
        state->PrevActive->show();
        state->PrevActive->activateWindow();
        state->PrevActive->raise();
    }
    return 1;
}

int RunBusyOperation(QWidget* parent, const wchar_t* title, const wchar_t* text,
                     const std::function<int()>& work) {
    if (!work) return 0;
    ShowBusyDialog(parent, 1, title, text);
    std::atomic<int> result{0};
    QEventLoop loop;
    // Capturing work and result by reference holds because the thread is waited on before this
    // function returns.
    QThread* worker = QThread::create([&work, &result] {
        try {
            result = work();
        } catch (...) {
            result = 0;
        }
    });
    // Queued, so if the thread ends between the isFinished check and exec, the quit waits in the
    // queue and ends the loop as soon as it starts.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    if (!worker->isFinished()) loop.exec();
    // finished is emitted before the thread has fully stopped, so wait() is still needed before
    // deleting the QThread.
    worker->wait();
    delete worker;
    ShowBusyDialog(parent, 0, nullptr, nullptr);
    return result;
}

QWidget* GetBusyDialog() {
    return g_pBusy ? g_pBusy->Dialog.data() : nullptr;
}

int CBusyDialogRunner::Run(void* owner, const wchar_t* text, const std::function<int()>& work) {
    return RunBusyOperation(static_cast<QWidget*>(owner), nullptr, text, work);
}
