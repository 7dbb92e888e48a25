#pragma once

// Helpers of the widget tests: screenshots for review (and what a person sees in them),
// event processing.

#include <QAbstractButton>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QTreeView>
#include <QWidget>

namespace uitest {

// Saves a picture of widget as <build>/tests/ui-shots/<name>.png; the file's path, or an
// empty string when it could not be written.
inline QString SaveShot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(TAGSYMBOLS_UI_SHOT_DIR);
    if (!QDir().mkpath(dir)) return QString();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

// What a person sees of a window: its picture, the titles of its visible column headers,
// the first column of the tree rows in view, and every text cut off where the layout
// gives it room of its own (a title wider than its column while the column is wholly in
// view, a button, label or tab narrower than its text). Cell texts that a fixed column
// width elides are not counted: the user widens the column.
struct Seen {
    QImage picture;
    QStringList titles;
    QStringList rows;
    QStringList cut;

    // True for a picture of fewer than 16 colours: nothing drawn but background and frames.
    bool Blank() const {
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width() && colours.size() < 16; x += 2)
                colours.insert(picture.pixel(x, y));
        return colours.size() < 16;
    }
};

// True when w shows on screen: visible and not on a tab behind the current one.
inline bool OnScreen(const QWidget* w) {
    if (!w->isVisible()) return false;
    for (const QWidget* at = w; at; at = at->parentWidget())
        if (auto* frame = qobject_cast<const QMdiSubWindow*>(at))
            if (frame->mdiArea() && frame->mdiArea()->viewMode() == QMdiArea::TabbedView &&
                frame->mdiArea()->activeSubWindow() != frame)
                return false;
    return true;
}

// Saves widget's screenshot as SaveShot does and reads what it shows.
inline Seen Look(QWidget* widget, const QString& name) {
    Seen seen;
    const QString path = SaveShot(widget, name);
    seen.picture = path.isEmpty() ? QImage() : QImage(path);
    for (QHeaderView* header : widget->findChildren<QHeaderView*>()) {
        if (!OnScreen(header)) continue;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int i = 0; i < header->count(); ++i) {
            const int at = header->logicalIndex(i);
            if (header->isSectionHidden(at)) continue;
            const QString title = header->model()->headerData(at, header->orientation()).toString();
            seen.titles << title;
            const int left = header->sectionViewportPosition(at);
            const int width = header->sectionSize(at);
            if (left >= 0 && left + width <= header->viewport()->width() &&
                header->fontMetrics().horizontalAdvance(title) + 2 * margin > width)
                seen.cut << "column title " + title;
        }
    }
    for (QTreeView* tree : widget->findChildren<QTreeView*>()) {
        if (!OnScreen(tree)) continue;
        for (QModelIndex row = tree->indexAt(QPoint(1, 1)); row.isValid();
             row = tree->indexBelow(row)) {
            if (tree->visualRect(row).top() >= tree->viewport()->height()) break;
            seen.rows << row.siblingAtColumn(0).data().toString();
        }
    }
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
        if (OnScreen(button) && !button->text().isEmpty() &&
            button->width() < button->sizeHint().width())
            seen.cut << "button " + button->text();
    for (QLabel* label : widget->findChildren<QLabel*>())
        if (OnScreen(label) && !label->wordWrap() && label->textFormat() != Qt::RichText &&
            !label->text().isEmpty() &&
            label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            seen.cut << "label " + label->text();
    for (QTabBar* tabs : widget->findChildren<QTabBar*>())
        for (int i = 0; OnScreen(tabs) && i < tabs->count(); ++i)
            if (tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) > tabs->tabRect(i).width())
                seen.cut << "tab " + tabs->tabText(i);
    return seen;
}

// The checks every screenshot gets: drawn, with the expected column titles (none: no
// header in view) and these rows in view, and nothing cut off.
#define EXPECT_SEEN(seen, expectedTitles, expectedRows)                                            \
    do {                                                                                           \
        const uitest::Seen& s_ = (seen);                                                           \
        EXPECT_FALSE(s_.Blank());                                                                  \
        EXPECT_EQ(QStringList(expectedTitles).join(" | ").toStdString(),                           \
                  s_.titles.join(" | ").toStdString());                                            \
        for (const QString& r_ : QStringList(expectedRows))                                        \
            EXPECT_TRUE(s_.rows.contains(r_))                                                      \
                << r_.toStdString() << " not in view of " << s_.rows.join(", ").toStdString();     \
        EXPECT_TRUE(s_.cut.isEmpty()) << "cut off: " << s_.cut.join(", ").toStdString();           \
    } while (0)

// Lets pending events (layouts, paints, queued signals) run.
inline void Pump() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Collects what QAbstractItemModelTester reports, so that a broken model contract fails
// the test instead of only printing.
class ModelTestLog {
public:
    ModelTestLog() { s_Messages.clear(), s_Previous = qInstallMessageHandler(&Handler); }
    ~ModelTestLog() { qInstallMessageHandler(s_Previous); }
    static const QStringList& Messages() { return s_Messages; }

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (context.category && QByteArray(context.category) == "qt.modeltest")
            s_Messages.append(text);
        else if (s_Previous)
            s_Previous(type, context, text);
    }
    static inline QStringList s_Messages;
    static inline QtMessageHandler s_Previous = nullptr;
};

} // namespace uitest
