/*
 * Draws the label's text with alignment and wrap flags chosen by fit(): whole-word wrapping first,
 * and breaking words anywhere only when that does not fit the contents rect. The choice is cached
 * against the text, size and font so that repaints do not measure again. box() gives the same
 * font's measures for fitting a status, and the clicked and resized signals let the owner open
 * details or fit again.
 */
#include "app/StatusLabel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// True only when the text, laid out with these flags in the box's width, stays within both the
// width and the height of the box.
bool fits(const QFont& font, const QRectF& box, int flags, const QString& text) {
    const QRectF needed = QFontMetricsF(font).boundingRect(box, flags, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

}  // namespace

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    // Statuses are plain text, also when a controller's reply in one looks like markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

StatusLabel::Fit StatusLabel::fit() const {
    const QString shown = text();
    const QSize size = contentsRect().size();
    // A default Cache has flags 0, while every computed Fit carries a wrap flag, so a non-zero
    // value marks the cache as filled.
    if (m_cache.text == shown && m_cache.size == size && m_cache.font == font() &&
        m_cache.fit.flags != 0)
        return m_cache.fit;

    const QRectF box(QPointF(0, 0), QSizeF(size));
    const int aligned = static_cast<int>(alignment());
    // Whole words first; only then words broken. The size is always the label's own.
    Fit result{font(), aligned | Qt::TextWordWrap, false};
    for (const int wrap : {int(Qt::TextWordWrap), int(Qt::TextWrapAnywhere)}) {
        if (fits(font(), box, aligned | wrap, shown)) {
            result = {font(), aligned | wrap, true};
            break;
        }
    }
    // When neither way fits, the text is still drawn with words broken anywhere, and whole stays
    // false.
    if (!result.whole)
        result.flags = aligned | Qt::TextWrapAnywhere;
    m_cache = {shown, size, font(), result};
    return result;
}

StatusBox StatusLabel::box() const {
    const QFontMetricsF metrics(font());
    const QRect inside = contentsRect();
    StatusBox b;
    b.width = [metrics](std::string_view text) {
        const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(q)));
    };
    b.boxWidth = inside.width();
    // For example, a height of 50 with a line spacing of 16 holds 3 lines; a box shorter than one
    // line still counts as 1.
    b.lines = std::max(1, static_cast<int>(inside.height() / metrics.lineSpacing()));
    return b;
}

void StatusLabel::paintEvent(QPaintEvent*) {
    // The background is filled by the widget (autoFillBackground); only the text is drawn.
    const Fit drawn = fit();
    QPainter painter(this);
    painter.setFont(drawn.font);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), drawn.flags, text());
}

void StatusLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release inside the label counts, so a press dragged out of it emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    emit resized();
}
