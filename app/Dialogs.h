#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

// Every question and message of the windows goes through here, so that the tests answer
// them without a modal loop. Called on the GUI thread only.
class Dialogs {
public:
    struct Message {
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        int questionId = 0;  // the form's question it asks; 0: a message of the window's own
    };

    virtual ~Dialogs() = default;

    // A modal message box captioned with the program's title; returns the button pressed.
    virtual QMessageBox::StandardButton show(QWidget* parent, const Message& message) = 0;
    // A save-as dialog opening in `folder` with `defaultName` offered; the chosen full path,
    // or empty text after a cancel.
    virtual QString saveFileName(QWidget* parent, const QString& folder, const QString& defaultName,
                                 const QString& filter) = 0;
    // An open dialog in `folder` for an existing file; its full path, or empty text after a
    // cancel.
    virtual QString openFileName(QWidget* parent, const QString& folder, const QString& filter) = 0;
    // A save-as dialog for a new file (the batches' CSV), which asks before it replaces one.
    virtual QString exportFileName(QWidget* parent, const QString& folder,
                                   const QString& defaultName, const QString& filter) = 0;
    // A line of text asked with `prompt`, starting as `current`: what was typed after OK,
    // nothing after Cancel.
    virtual std::optional<QString> textLine(QWidget* parent, const QString& prompt,
                                            const QString& current) = 0;
    // Takes down the box of the form's question `questionId`, if it is up, as if its escape
    // button had been pressed (a question's default, Cancel): for a question whose reason has
    // gone while it waited. Nothing happens when no such box is up.
    virtual void withdraw(int questionId) = 0;

    // A message with an OK button and no icon: every message of the program looks so.
    void inform(QWidget* parent, const QString& text);
    // OK and Cancel, the critical icon, Cancel the default: true only for OK.
    bool confirm(QWidget* parent, const QString& text);
};

// The real dialogs: QMessageBox and QFileDialog.
class QtDialogs final : public Dialogs {
public:
    QMessageBox::StandardButton show(QWidget* parent, const Message& message) override;
    QString saveFileName(QWidget* parent, const QString& folder, const QString& defaultName,
                         const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& folder, const QString& filter) override;
    QString exportFileName(QWidget* parent, const QString& folder, const QString& defaultName,
                           const QString& filter) override;
    std::optional<QString> textLine(QWidget* parent, const QString& prompt,
                                    const QString& current) override;
    void withdraw(int questionId) override;

private:
    struct OpenBox {
        int questionId = 0;
        QPointer<QMessageBox> box;
    };
    QList<OpenBox> m_open;  // the boxes up now, innermost last
};
