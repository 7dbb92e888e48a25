/*
 * Keeps one entry per load source, keyed by a caller's string, and shows the entries in a
 * two-column tree. Each source gets a top row with its shown-tag count and left-out total, a child
 * row per reason, and grandchildren for that reason's examples. Note and Forget edit the entry
 * list and rebuild the whole tree each time. Note also returns the Messages line, which carries
 * the hint only when something was left out. WatchLog hooks the log's viewport so that a double
 * click on a hinted line opens the window.
 */
#include "LoadReportWindow.h"

#include "CTagHandle.h"
#include "CodesysDocument.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// What a Messages line says to point at the window.
const char kHint[] = "(double-click for the load report)";

} // namespace

LoadReportWindow::LoadReportWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Load report");
    setObjectName("loadReport");
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel("What each load left out of the tree, and why.", this);
    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName("loadReportTree");
    m_pTree->setColumnCount(2);
    m_pTree->setHeaderLabels({"Source, reason, first elements", "Count"});
    m_pTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_pTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_pTree->header()->setStretchLastSection(false);
    m_pTree->setWordWrap(true);
    m_pWhy = new QLabel(this);
    m_pWhy->setObjectName("loadReportWhy");
    m_pWhy->setWordWrap(true);
    m_pWhy->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(note);
    layout->addWidget(m_pTree);
    layout->addWidget(m_pWhy);
    // A reason's sentence is long: the line under the tree shows it whole.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Top rows carry no tooltip, so choosing one empties the line. Example rows copy their
        // reason's tooltip and so show the same sentence.
        m_pWhy->setText(item ? item->toolTip(0) : QString());
    });
    // Shows the placeholder row until the first Note.
    Rebuild();
}

QString LoadReportWindow::Note(const QString& key, const QString& source, unsigned long long tags,
                               const LoadReport& report) {
    Source entry{key, source, tags, report};
    // At most one entry per key can exist, because a new entry is appended only when no existing
    // one was replaced.
    bool replaced = false;
    for (Source& s : m_Sources)
        if (s.key == key) {
            s = entry;
            replaced = true;
        }
    if (!replaced) m_Sources.push_back(entry);
    Rebuild();
    QString line =
        QString("%1: %2 tags shown, %3 left out").arg(source).arg(tags).arg(report.Total());
    // The hint is added only when the report has entries, so only those lines open the window on a
    // double click.
    if (!report.Empty()) line += QString(" ") + kHint;
    return line;
}

QString LoadReportWindow::NoteDocument(const QString& key, const QString& source,
                                       const CodesysDocument& doc) {
    // A document without a tag handle leaves the entries unchanged and returns an empty line.
    if (!doc.GetTagHandle()) return QString();
    return Note(key, source, CountTags(doc.GetTagHandle()), doc.GetLoadReport());
}

void LoadReportWindow::Forget(const QString& key) {
    // Removes the first entry for key and rebuilds; an unknown key changes nothing and skips the
    // rebuild.
    for (auto it = m_Sources.begin(); it != m_Sources.end(); ++it)
        if (it->key == key) {
            m_Sources.erase(it);
            Rebuild();
            return;
        }
}

void LoadReportWindow::WatchLog(QPlainTextEdit* log) {
    // QPointer members become null when the log or its viewport is destroyed, which eventFilter
    // checks before touching them.
    m_pLog = log;
    m_pLogViewport = log ? log->viewport() : nullptr;
    // A QPlainTextEdit receives its mouse events on its viewport, so the filter is installed
    // there.
    if (m_pLogViewport) m_pLogViewport->installEventFilter(this);
}

bool LoadReportWindow::eventFilter(QObject* watched, QEvent* event) {
    // The viewport's own events reach the filter while the log is being destroyed, so the
    // log is touched only for a double click on that viewport.
    if (event->type() == QEvent::MouseButtonDblClick && m_pLog && watched == m_pLogViewport) {
        // Position in viewport coordinates, which cursorForPosition expects.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (m_pLog->cursorForPosition(at).block().text().contains(kHint)) {
            show();
            raise();
            activateWindow();
            // Returning true consumes the double click, so the edit does not also select a word.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

unsigned long long LoadReportWindow::CountTags(CTagHandle* handle) {
    if (!handle) return 0;
    std::vector<CTagNode*> nodes;
    handle->GetAllNodes(&nodes);
    unsigned long long tags = 0;
    for (CTagNode* node : nodes)
        if (CTagHandle::GetTagInfo(node)) ++tags;
    return tags;
}

QString LoadReportWindow::FailureText(const CodesysDocument& doc) {
    QString text = QString::fromStdString(doc.GetLoadError());
    if (!text.isEmpty() && doc.GetLoadErrorRow() > 0) {
        text += QString(" (line %1").arg(doc.GetLoadErrorRow());
        if (doc.GetLoadErrorColumn() > 0)
            text += QString(", column %1").arg(doc.GetLoadErrorColumn());
        text += ')';
    }
    return text;
}

void LoadReportWindow::Rebuild() {
    // After clear() no item is current, which the selection step below relies on.
    m_pTree->clear();
    if (m_Sources.empty()) {
        auto* none = new QTreeWidgetItem(m_pTree, {"Nothing loaded yet."});
        // Enabled but not selectable, so the placeholder cannot become current.
        none->setFlags(Qt::ItemIsEnabled);
        return;
    }
    for (const Source& s : m_Sources) {
        auto* top =
            new QTreeWidgetItem(m_pTree, {QString("%1: %2 tags shown").arg(s.title).arg(s.tags),
                                          QString::number(s.report.Total())});
        if (s.report.Empty()) new QTreeWidgetItem(top, {"Nothing left out."});
        for (const LoadReport::Entry& e : s.report.Entries()) {
            auto* reason = new QTreeWidgetItem(
                top,
                {QString("%1 (%2): %3")
                     .arg(QString::fromStdString(LoadReport::CountText(e.count, e.reason->kind)),
                          QString::fromUtf8(e.reason->id), QString::fromUtf8(e.reason->text)),
                 QString::number(e.count)});
            reason->setToolTip(0, QString::fromUtf8(e.reason->text));
            for (const LoadReport::Example& x : e.examples) {
                auto* example = new QTreeWidgetItem(
                    reason, {QString::fromStdString(LoadReport::ExampleText(x))});
                example->setToolTip(0, reason->toolTip(0));
            }
            // Example: a reason counted 12 times with 5 examples kept gets a last row "... 7
            // more".
            if (e.count > e.examples.size())
                new QTreeWidgetItem(reason,
                                    {QString("... %1 more").arg(e.count - e.examples.size())});
        }
        top->setExpanded(true);
        // Selects the first reason of the first source that left something out, so the why-line
        // shows its sentence at once; later sources keep that selection.
        if (!m_pTree->currentItem() && top->childCount() > 0 && !s.report.Empty())
            m_pTree->setCurrentItem(top->child(0));
        for (int i = 0; i < top->childCount(); ++i)
            top->child(i)->setExpanded(true);
    }
}
