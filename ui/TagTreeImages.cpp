/*
 * Draws the tag tree's three icons in code onto transparent 16 x 16 pixmaps: a controller for
 * source roots, a folder for inner nodes and a tag for leaves. Each outline uses a darker pen and
 * each fill a lighter brush of the same hue.
 */
#include "TagTreeImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap Blank() {
    // The transparent fill matters because a fresh QPixmap has undefined contents, and the area
    // outside each shape must show the tree's background.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QIcon internal::MakeRootImage() {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Controller housing with two status lights and a row of terminals.
    p.setPen(QColor(0x1f, 0x3a, 0x5f));
    p.setBrush(QColor(0x4a, 0x7a, 0xb5));
    // Half-pixel offsets centre the one-pixel outline on pixel rows, so antialiasing keeps the
    // edges sharp instead of spreading them over two pixels.
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    // The lights and terminals are drawn as fills only.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7c, 0xe0, 0x6a));
    p.drawEllipse(QRectF(3.5, 4.5, 3, 3));
    p.setBrush(QColor(0xf5, 0xc2, 0x42));
    p.drawEllipse(QRectF(7.5, 4.5, 3, 3));
    p.setBrush(QColor(0xdd, 0xe6, 0xf0));
    // x = 3, 6, 9 and 12 give four terminals, the last ending at 14, inside the housing's right
    // edge at 14.5.
    for (int x = 3; x < 14; x += 3)
        p.drawRect(QRectF(x, 10, 2, 2));
    return QIcon(pixmap);
}

QIcon internal::MakeBranchImage() {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Folder: tab, back and front.
    p.setPen(QColor(0x9a, 0x6b, 0x12));
    p.setBrush(QColor(0xe8, 0xb8, 0x4a));
    QPainterPath back;
    // The outline runs along the tab at the top, steps down between x 6 and 7.5, and closes around
    // the folder's body.
    back.moveTo(1.5, 3.5);
    back.lineTo(6.0, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xf7, 0xd6, 0x7a));
    // The front panel, drawn after the back, covers its lower part, so only the tab and the top
    // strip of the darker back stay visible.
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
    return QIcon(pixmap);
}

QIcon internal::MakeLeafImage() {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Tag label with a hole.
    p.setPen(QColor(0x23, 0x6b, 0x2f));
    p.setBrush(QColor(0x5c, 0xb8, 0x5c));
    QPainterPath tag;
    // The pointed end is at the left, with the rectangular body to its right.
    tag.moveTo(1.5, 8.0);
    tag.lineTo(6.0, 3.5);
    tag.lineTo(14.5, 3.5);
    tag.lineTo(14.5, 12.5);
    tag.lineTo(6.0, 12.5);
    tag.closeSubpath();
    p.drawPath(tag);
    p.setBrush(Qt::white);
    // The hole is filled white rather than cleared, and it keeps the outline pen.
    p.drawEllipse(QRectF(4.5, 6.5, 3, 3));
    return QIcon(pixmap);
}
