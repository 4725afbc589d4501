#pragma once

#include <QLabel>

// The status line. Its box keeps its size, as the window's layout gives it, and a status of
// any length is still read whole: the text is centred and wrapped at word boundaries, and one
// too long for the box in the label's own font is drawn in a smaller size of that font, the
// largest in which it fits. A word wider than the box is broken where it must be. The label's
// font() stays as set; only the drawing shrinks.
class StatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // The smallest size the text is drawn in; a text that does not fit even so is cut at the
    // bottom of the box.
    static constexpr double kSmallestPointSize = 6.0;

    // The font and wrapping the current text is drawn with.
    struct Fit {
        QFont font;
        int flags = 0;  // alignment and wrapping, as QPainter::drawText takes them
        bool whole = false;
    };
    Fit fit() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Cache {
        QString text;
        QSize size;
        QFont font;
        Fit fit;
    };
    mutable Cache m_cache;
};
