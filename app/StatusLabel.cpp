#include "app/StatusLabel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Steps between the label's own size and the smallest, in points.
constexpr double kStep = 0.25;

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
    if (m_cache.text == shown && m_cache.size == size && m_cache.font == font() &&
        m_cache.fit.flags != 0)
        return m_cache.fit;

    const QRectF box(QPointF(0, 0), QSizeF(size));
    const int aligned = static_cast<int>(alignment());
    Fit result{font(), aligned | Qt::TextWordWrap, false};
    // Whole words first, in every size down to the smallest; only then words broken.
    for (const int wrap : {int(Qt::TextWordWrap), int(Qt::TextWrapAnywhere)}) {
        for (double points = font().pointSizeF(); points >= kSmallestPointSize - 1e-9;
             points -= kStep) {
            QFont candidate = font();
            candidate.setPointSizeF(points);
            if (fits(candidate, box, aligned | wrap, shown)) {
                result = {candidate, aligned | wrap, true};
                break;
            }
        }
        if (result.whole)
            break;
    }
    if (!result.whole) {
        result.font.setPointSizeF(kSmallestPointSize);
        result.flags = aligned | Qt::TextWrapAnywhere;
    }
    m_cache = {shown, size, font(), result};
    return result;
}

void StatusLabel::paintEvent(QPaintEvent*) {
    // The background is filled by the widget (autoFillBackground); only the text is drawn.
    const Fit drawn = fit();
    QPainter painter(this);
    painter.setFont(drawn.font);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), drawn.flags, text());
}
