#pragma once

#include "LoadReport.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <vector>

class CTagHandle;
class CodesysDocument;
class QLabel;
class QTreeWidget;

// The "Load report" window: for each loaded source, how many tags the tree shows and what
// the load left out, reason by reason with the first examples (name, line and column).
// Loads report to it through Note; it opens from the View menu and from a Messages line
// that mentions it (double-click).
class LoadReportWindow : public QDialog {
public:
    explicit LoadReportWindow(QWidget* parent);

    // Notes a successful load of source: the entry for key (a view, a table, a file) is
    // replaced. Returns the Messages line: "<source>: N tags shown, M left out".
    QString Note(const QString& key, const QString& source, unsigned long long tags,
                 const LoadReport& report);
    // The same for a document (nothing happens for an empty one).
    QString NoteDocument(const QString& key, const QString& source, const CodesysDocument& doc);
    void Forget(const QString& key); // a source that is gone
    // Opens the window on a double click on a line of log that mentions it.
    void WatchLog(QPlainTextEdit* log);
    // The window's tree (for tests).
    QTreeWidget* Tree() const { return m_pTree; }

    // Tags (nodes with a tag record) in handle's tree; 0 for null.
    static unsigned long long CountTags(CTagHandle* handle);
    // Why doc's last load failed, with "(line L, column C)" where the reason has a place;
    // empty when it did not fail.
    static QString FailureText(const CodesysDocument& doc);

private:
    struct Source {
        QString key;
        QString title;
        unsigned long long tags;
        LoadReport report;
    };
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Rebuild();

    QTreeWidget* m_pTree;
    QLabel* m_pWhy; // the whole sentence of the chosen reason
    QPointer<QPlainTextEdit> m_pLog;
    QPointer<QWidget> m_pLogViewport; // what the filter watches
    std::vector<Source> m_Sources;
};
