#pragma once

// Helpers of the widget tests: screenshots for review and event processing.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>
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
