#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QWidget>

namespace internal {

// Dialog templates are laid out in dialog units: a quarter of the font's average character
// width horizontally, an eighth of its height vertically. Dialogs use a 9-point font.
class DialogUnits {
public:
    explicit DialogUnits(QWidget* dialog) {
        QFont font = dialog->font();
        font.setPointSize(9);
        dialog->setFont(font);
        QFontMetrics metrics(font);
        const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        m_cx = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
        m_cy = metrics.height();
        if (m_cx < 1) m_cx = 1;
        if (m_cy < 1) m_cy = 1;
    }
    int X(int units) const { return units * m_cx / 4; }
    int Y(int units) const { return units * m_cy / 8; }
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
    // Places widget at the rectangle (dialog units) and names it "ctl<id>" when id > 0.
    template <class W> W* Place(W* widget, int id, int x, int y, int w, int h) const {
        widget->setGeometry(Rect(x, y, w, h));
        if (id > 0) widget->setObjectName(QString("ctl%1").arg(id));
        return widget;
    }

private:
    int m_cx = 1;
    int m_cy = 1;
};

} // namespace internal
