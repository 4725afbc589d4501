#pragma once

#include <QWidget>

#include <filesystem>

class QPlainTextEdit;

// The help window: help.txt as plain, editable text (nothing typed is saved). Not modal.
// It deletes itself when closed; the next "Help" click builds and reads it afresh.
class FrmHelp : public QWidget {
    Q_OBJECT

public:
    explicit FrmHelp(QWidget* parent = nullptr);

    // Sizes it, places it at the main window's left edge 450 twips below its top edge,
    // shows it, and reads `file` once it has been painted. A file that cannot be read
    // leaves the text empty without a message.
    void Form_Load(const QPoint& mainTopLeft, const std::filesystem::path& file);

signals:
    void textLoaded();

private:
    QPlainTextEdit* m_textHelp;
};
