#pragma once

#include "form/StatusFit.h"

#include <QLabel>

// The status line. Its box keeps its size, as the window's layout gives it, and its text is
// drawn in the label's own font, never smaller: the form fits a long status into the box
// (StatusFit.h) by the measure box() gives, and the whole text is in the tooltip and, on a
// click, in the details box. The text is centred and wrapped at word boundaries; a word wider
// than the box is broken where it must be.
class StatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // The font and wrapping the current text is drawn with.
    struct Fit {
        QFont font;
        int flags = 0;  // alignment and wrapping, as QPainter::drawText takes them
        bool whole = false;
    };
    Fit fit() const;

    // The box as the form fits a status into it: the width of a text in the label's font, the
    // box's width and how many lines of that font it holds.
    StatusBox box() const;

signals:
    void clicked();
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cache {
        QString text;
        QSize size;
        QFont font;
        Fit fit;
    };
    mutable Cache m_cache;
};
