/*
 * Draws the program's icon and the help window's icon with QPainter at run time instead of loading
 * image files. drawIcon paints one transparent square pixmap and scales every coordinate, pen and
 * font by its side. makeIcon puts a 32-pixel and a 16-pixel drawing into one QIcon. The program's
 * picture is a drop over a drum; the help picture leaves out the drum, enlarges the drop and
 * writes a white question mark in it.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kDrum(90, 90, 98);
const QColor kDrumBand(200, 120, 20);
const QColor kWater(30, 120, 220);
const QColor kOutline(10, 40, 90);

// A drop whose point is at the top, filling `box`.
QPainterPath dropPath(const QRectF& box) {
    QPainterPath drop;
    const QPointF tip(box.center().x(), box.top());
    // The belly is the lower 60% of the box, so its centre lies 70% of the way down, where the
    // side curves meet the arc.
    const QRectF belly(box.left(), box.top() + box.height() * 0.4, box.width(), box.height() * 0.6);
    drop.moveTo(tip);
    drop.cubicTo(QPointF(box.center().x() + box.width() * 0.1, box.top() + box.height() * 0.25),
                 QPointF(box.right(), box.top() + box.height() * 0.45),
                 QPointF(box.right(), belly.center().y()));
    // A negative sweep runs clockwise in Qt: from the belly's right end, down through the bottom,
    // to its left end.
    drop.arcTo(belly, 0, -180);
    drop.cubicTo(QPointF(box.left(), box.top() + box.height() * 0.45),
                 QPointF(box.center().x() - box.width() * 0.1, box.top() + box.height() * 0.25),
                 tip);
    return drop;
}

// The mixer drum: a barrel lying on its side in the lower half, with a band round it.
void drawDrum(QPainter& p, qreal s) {
    const QRectF body(s * 0.06, s * 0.52, s * 0.88, s * 0.40);
    // The pen width scales with the size: 1 pixel at 32, half a pixel at 16.
    p.setPen(QPen(kOutline, s / 32));
    p.setBrush(kDrum);
    p.drawRoundedRect(body, s * 0.18, s * 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(kDrumBand);
    p.drawRect(QRectF(s * 0.44, body.top() + s / 32, s * 0.12, body.height() - s / 16));
}

QPixmap drawIcon(int size, bool question) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The drum is drawn first because its body starts at 52% of the height and the drop box ends
    // at 64%, so the drop paints over the drum's top.
    if (!question)
        drawDrum(p, s);
    const QRectF dropBox = question ? QRectF(s * 0.14, s * 0.02, s * 0.72, s * 0.96)
                                    : QRectF(s * 0.28, s * 0.02, s * 0.44, s * 0.62);
    p.setPen(QPen(kOutline, s / 32));
    p.setBrush(kWater);
    p.drawPath(dropPath(dropBox));
    if (question) {
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPixelSize(size / 2);
        p.setFont(font);
        p.setPen(Qt::white);
        // The text box starts a quarter of the size lower than the drop box, which centres the
        // mark in the round belly rather than the point. At 32 pixels that is 8 pixels down, in a
        // font 16 pixels high.
        p.drawText(dropBox.adjusted(0, s * 0.25, 0, 0), Qt::AlignCenter, QStringLiteral("?"));
    }
    return pixmap;
}

QIcon makeIcon(bool question) {
    QIcon icon;
    // Both sizes are added so that QIcon picks the nearer drawing instead of scaling a single one.
    icon.addPixmap(drawIcon(32, question));
    icon.addPixmap(drawIcon(16, question));
    return icon;
}

}  // namespace

QIcon appIcon() {
    return makeIcon(false);
}

QIcon helpIcon() {
    return makeIcon(true);
}

QPixmap appIconPicture(int size) {
    return drawIcon(size, false);
}
