// The busy indicator: placement, the owner disabled while it is up, and long operations
// on a worker thread while the GUI thread keeps dispatching events.
#include "BusyIndicator.h"
#include "UiTestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// The indicator is centred over the parent only when the parent lies wholly inside the screen;
// otherwise it is centred on the screen. For the first case the parent is 800x600 at (100,100), so
// the result is 100 + (800-300)/2 = 350 and 100 + (600-80)/2 = 360. For the screen, (1920-300)/2 =
// 810 and (1080-80)/2 = 500. A parent that exactly fills the screen gives the same point either
// way.
TEST(BusyIndicatorPosition, CentresOverTheParentOrOnTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(300, 80);
    struct Case {
        const char* what;
        QRect parent;
        QPoint expected;
    } cases[] = {
        {"over the parent", QRect(100, 100, 800, 600), QPoint(100 + 250, 100 + 260)},
        {"no parent", QRect(), QPoint(810, 500)},
        {"wider than the screen", QRect(0, 0, 2500, 600), QPoint(810, 500)},
        {"taller than the screen", QRect(0, 0, 800, 1200), QPoint(810, 500)},
        {"right edge off screen", QRect(-900, 10, 800, 600), QPoint(810, 500)},
        {"bottom edge off screen", QRect(10, -700, 800, 600), QPoint(810, 500)},
        {"exactly the screen", QRect(0, 0, 1920, 1080), QPoint(810, 500)},
    };
    // Streaming c.what names the failing case in the message.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, internal::BusyIndicatorPosition(c.parent, screen, size)) << c.what;
}

TEST(BusyIndicator, ShowsTextsAndDisablesTheOwnerUntilHidden) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    // A show count of 1 puts the dialog up and disables the owner. A null title leaves the
    // dialog's default window title.
    ASSERT_EQ(1, ShowBusyDialog(&owner, 1, nullptr, L"Loading tags"));
    QWidget* dialog = GetBusyDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_EQ(QStringLiteral("KEZScreen"), dialog->windowTitle());
    // The label and the bar are found by their object names.
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("ctl1019"));
    auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("ctl1192"));
    ASSERT_TRUE(label && bar);
    EXPECT_EQ(QStringLiteral("Loading tags"), label->text());
    // With a range of 0..0, QProgressBar draws a running bar instead of a position.
    EXPECT_EQ(0, bar->maximum()); // a running bar without position
    const QPoint centre = owner.frameGeometry().center();
    // A tolerance of 2 pixels allows for rounding when the frame is centred.
    EXPECT_LE(std::abs(dialog->frameGeometry().center().x() - centre.x()), 2);
    EXPECT_LE(std::abs(dialog->frameGeometry().center().y() - centre.y()), 2);
    EXPECT_SEEN(uitest::Look(dialog, QStringLiteral("busy_indicator")), QStringList(),
                QStringList());
    // Shows nest. A second show while the dialog is up only changes the texts and keeps the same
    // dialog. Its null text leaves the label as it was.
    EXPECT_EQ(1, ShowBusyDialog(&owner, 1, L"Import", nullptr)); // while up: texts only
    EXPECT_EQ(dialog, GetBusyDialog());
    EXPECT_EQ(QStringLiteral("Import"), dialog->windowTitle());
    // Each hide matches one show: after the first hide the dialog stays up and the owner stays
    // disabled. Only the second hide closes the dialog and enables the owner again.
    EXPECT_EQ(1, ShowBusyDialog(&owner, 0, nullptr, nullptr)); // the inner show's hide
    EXPECT_EQ(dialog, GetBusyDialog());
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_EQ(1, ShowBusyDialog(&owner, 0, nullptr, nullptr));
    EXPECT_EQ(nullptr, GetBusyDialog());
    EXPECT_TRUE(owner.isEnabled());
    // A hide with no dialog up returns 0.
    EXPECT_EQ(0, ShowBusyDialog(&owner, 0, nullptr, nullptr)); // nothing to hide
}

TEST(BusyIndicator, CentresOverAChildOwnerNotItsWindow) {
    QWidget top;
    top.setGeometry(100, 100, 900, 700);
    QWidget view(&top);
    view.setGeometry(500, 400, 300, 200);
    top.show();
    // Events are pumped so the child's geometry is applied before its centre is mapped to screen
    // coordinates.
    uitest::Pump();
    ASSERT_EQ(1, ShowBusyDialog(&view, 1, nullptr, nullptr));
    const QPoint centre = view.mapToGlobal(view.rect().center());
    const QPoint shown = GetBusyDialog()->frameGeometry().center();
    EXPECT_LE(std::abs(shown.x() - centre.x()), 2);
    EXPECT_LE(std::abs(shown.y() - centre.y()), 2);
    EXPECT_FALSE(view.isEnabled());
    EXPECT_TRUE(top.isEnabled()); // only the owner is disabled
    ShowBusyDialog(&view, 0, nullptr, nullptr);
    EXPECT_TRUE(view.isEnabled());
}

// The indicator restores the owner's earlier enabled state rather than always enabling it.
TEST(BusyIndicator, AnOwnerThatWasDisabledStaysDisabled) {
    QWidget owner;
    owner.setEnabled(false);
    ShowBusyDialog(&owner, 1, nullptr, nullptr);
    ShowBusyDialog(&owner, 0, nullptr, nullptr);
    EXPECT_FALSE(owner.isEnabled());
}

// RunBusyOperation runs the work on another thread while the GUI thread keeps dispatching events.
// The timer fires every 5 ms. On its third tick it records whether the owner is disabled and the
// dialog is up, then releases the worker. If events were not dispatched during the work, the
// worker would never be released and the test would hang.
TEST(BusyIndicator, WorkRunsOnAWorkerWhileEventsAreDispatched) {
    QWidget owner;
    owner.show();
    std::atomic<bool> release{false};
    std::thread::id workerId;
    bool ownerDisabledDuringWork = false;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Runs on the GUI thread while the work is busy: events are being dispatched.
        if (++ticks == 3) {
            ownerDisabledDuringWork = !owner.isEnabled() && GetBusyDialog() != nullptr;
            // release is atomic because the worker thread polls it while the timer sets it on the
            // GUI thread.
            release = true;
        }
    });
    timer.start(5);
    const int result = RunBusyOperation(&owner, nullptr, L"Working", [&] {
        workerId = std::this_thread::get_id();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 42;
    });
    EXPECT_EQ(42, result);
    // Comparing thread ids proves the work did not run on the calling thread.
    EXPECT_NE(std::this_thread::get_id(), workerId);
    EXPECT_TRUE(ownerDisabledDuringWork);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(nullptr, GetBusyDialog());
}

TEST(BusyIndicator, DocumentLayerOperationsRunThroughTheRegisteredRunner) {
    QWidget owner;
    CBusyDialogRunner runner;
    // The runner is registered for the duration of one call. It is reset to nullptr afterwards so
    // that no later code reaches this local object once it is destroyed.
    SetBusyRunner(&runner);
    std::thread::id workerId;
    const int result = GetBusyRunner()->Run(&owner, L"Import", [&] {
        workerId = std::this_thread::get_id();
        return 7;
    });
    SetBusyRunner(nullptr);
    EXPECT_EQ(7, result);
    EXPECT_NE(std::this_thread::get_id(), workerId);
    EXPECT_EQ(nullptr, GetBusyDialog());
}

TEST(BusyIndicator, WorkThatThrowsGivesZeroAndHidesTheIndicator) {
    QWidget owner;
    // Work that throws yields 0, and the dialog is still hidden and the owner enabled again. An
    // empty callable also yields 0.
    EXPECT_EQ(0, RunBusyOperation(&owner, nullptr, nullptr, []() -> int { throw 1; }));
    EXPECT_EQ(nullptr, GetBusyDialog());
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(0, RunBusyOperation(&owner, nullptr, nullptr, {}));
}

} // namespace
