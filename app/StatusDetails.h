#pragma once

#include <QDialog>

class QPlainTextEdit;

// The details box: the whole status in a read-only text box, a Copy button that puts it on
// the clipboard, and Close. Not modal; it deletes itself when closed.
class StatusDetails : public QDialog {
    Q_OBJECT

public:
    StatusDetails(QWidget* parent, const QString& text);

private:
    QPlainTextEdit* m_text = nullptr;
};
