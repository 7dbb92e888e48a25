/*
 * Adds a filter line to a view's toolbar and ties it to that view's tree window. Typing sets the
 * window's filter and re-lists through the relist callback. A click on a column title sorts and
 * re-lists. When the tree lists itself, the line's text is applied again if the window's key no
 * longer matches it.
 */
#include "TabFilter.h"

#include "CTagTreeWnd.h"

#include <QLabel>
#include <QLineEdit>
#include <QSizePolicy>
#include <QToolBar>

QLineEdit* TabFilter::Attach(QToolBar* bar, CTagTreeWnd* tree, std::function<int()> relist) {
    if (!bar || !tree) return nullptr;
    // The expanding spacer pushes the label and the line to the right end of the toolbar.
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    bar->addWidget(new QLabel("Filter ", bar));
    auto* line = new QLineEdit(bar);
    line->setObjectName("tabFilter");
    line->setPlaceholderText("Type part of a name");
    line->setClearButtonEnabled(true);
    line->setMinimumWidth(220);
    bar->addWidget(line);

    // Empty text passes null to SetFilter, so clearing the line removes the filter rather than
    // filtering on an empty key.
    auto apply = [tree, line, relist] {
        const std::wstring key = line->text().toStdWString();
        tree->SetFilter(key.empty() ? nullptr : key.c_str(), 0);
        relist();
    };
    // With tree as the context object, these connections end when the tree window is destroyed.
    QObject::connect(line, &QLineEdit::textChanged, tree, apply);
    QObject::connect(tree, &CTagTreeWnd::headerItemClicked, tree, [tree, relist](int) {
        tree->Sort(-1, 0);
        relist();
    });
    // After the view's own listing (queued: once its command is done).
    QObject::connect(
        tree, &CTagTreeWnd::listed, line,
        [tree, line, apply] {
            // Comparing the window's key with the line's text means the filter is applied again
            // only when they differ.
            if (tree->m_Filter != line->text().toStdWString()) apply();
        },
        Qt::QueuedConnection);
    return line;
}
