#pragma once

// Helpers of the widget tests: screenshots for review and event processing.

#include <QCoreApplication>
#include <QDir>
#include <QString>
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

} // namespace uitest
