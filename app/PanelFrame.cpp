#include "app/PanelFrame.h"

#include <qdrawutil.h>
#include <QPainter>

PanelFrame::PanelFrame(QWidget* parent) : QWidget(parent) {
    // Covers whatever lies behind it, as the stacked panels must.
    setAutoFillBackground(true);
}

void PanelFrame::setCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void PanelFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int lineY = metrics.height() / 2;

    // Etched, as the old frames were; the styles' group-box frames leave room for a title
    // of their own above the line.
    qDrawShadeRect(&painter, rect().adjusted(0, lineY, 0, 0), palette(), true, 1, 0);

    if (m_caption.isEmpty())
        return;
    constexpr int kCaptionLeft = 8;
    constexpr int kCaptionPad = 2;
    const QRect text(kCaptionLeft, 0, metrics.horizontalAdvance(m_caption) + 2 * kCaptionPad,
                     metrics.height());
    painter.fillRect(text, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignCenter, m_caption);
}
