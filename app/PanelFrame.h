#pragma once

#include <QWidget>

// A frame in the old style: an etched border whose top line runs half a text height below
// the frame's top edge, with the caption (if any) set into that line. The three stacked
// panels have no caption; "Download Mix Log" has one.
class PanelFrame : public QWidget {
    Q_OBJECT

public:
    explicit PanelFrame(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};
