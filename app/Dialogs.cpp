#include "app/Dialogs.h"

#include "form/FormTexts.h"
#include "form/Keyboard.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

#include <utility>

namespace {

// Qt's own file dialog (used where the system offers none) opens small, its columns running
// out past the right edge and its name column as wide as the names it first saw. It opens
// larger here; once the folder has been read every column takes the width of its widest
// entry, a long name widens the dialog as far as the screen allows, and the name column
// gives way wherever the other columns would leave the view. The user may still drag them.
class ReadableColumns final : public QObject {
public:
    ReadableColumns(QFileDialog& dialog, QTreeView& details)
        : QObject(&dialog), m_dialog(dialog), m_details(details) {
        details.viewport()->installEventFilter(this);
    }

    void fit() {
        QHeaderView* header = m_details.header();
        for (int column = 0; column < header->count(); ++column)
            m_details.resizeColumnToContents(column);
        const int missing = header->length() - m_details.viewport()->width();
        if (missing > 0 && m_dialog.screen()) {
            const int widest = m_dialog.screen()->availableGeometry().width() * 9 / 10;
            m_dialog.resize(
                std::max(m_dialog.width(), std::min(m_dialog.width() + missing, widest)),
                m_dialog.height());
        }
        keepInView();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            keepInView();
        return QObject::eventFilter(watched, event);
    }

private:
    void keepInView() {
        QHeaderView* header = m_details.header();
        if (header->count() == 0)
            return;
        const int room = m_details.viewport()->width();
        const int others = header->length() - header->sectionSize(0);
        const int nameRoom = std::max(room - others, room / 2);
        if (header->sectionSize(0) > nameRoom)
            header->resizeSection(0, nameRoom);
    }

    QFileDialog& m_dialog;
    QTreeView& m_details;
};

void readableColumns(QFileDialog& dialog) {
    auto* details = dialog.findChild<QTreeView*>();
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!details || !model)
        return;  // the system's own dialog
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 460)));
    auto* columns = new ReadableColumns(dialog, *details);
    QObject::connect(model, &QFileSystemModel::directoryLoaded, columns, &ReadableColumns::fit);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, columns, &ReadableColumns::fit);
}

}  // namespace

void Dialogs::inform(QWidget* parent, const QString& text) {
    show(parent, Message{text});
}

bool Dialogs::confirm(QWidget* parent, const QString& text) {
    const Message question{text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Critical,
                           QMessageBox::Cancel};
    return show(parent, question) == QMessageBox::Ok;
}

QMessageBox::StandardButton QtDialogs::show(QWidget* parent, const Message& message) {
    // The controller-era texts break their lines with a lone CR, which a label would not show.
    QString text = message.text;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(message.icon, QString::fromUtf8(formtexts::kMessageCaption), text,
                    message.buttons, parent);
    // OK answers to Alt+O as well.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QString::fromUtf8(questionOkCaption()));
    if (message.defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(message.defaultButton);
        box.setEscapeButton(message.defaultButton);
    }
    m_open.append({message.questionId, &box});
    const int pressed = box.exec();
    m_open.removeIf([&box](const OpenBox& open) { return open.box == &box; });
    return static_cast<QMessageBox::StandardButton>(pressed);
}

void QtDialogs::withdraw(int questionId) {
    for (const OpenBox& open : std::as_const(m_open)) {
        if (questionId == 0 || open.questionId != questionId || !open.box)
            continue;
        QAbstractButton* escape = open.box->escapeButton();
        open.box->done(escape ? open.box->standardButton(escape) : QMessageBox::Ok);
    }
}

std::optional<QString> QtDialogs::textLine(QWidget* parent, const QString& prompt,
                                           const QString& current) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QString::fromUtf8(formtexts::kMessageCaption));
    dialog.setLabelText(prompt);
    dialog.setTextValue(current);
    dialog.setInputMode(QInputDialog::TextInput);
    // Room for a host name and its port without scrolling.
    dialog.resize(qMax(dialog.sizeHint().width(), 420), dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& folder, const QString& defaultName,
                                const QString& filter) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The mix log is appended to, so choosing an existing file is no overwrite.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(defaultName);
    readableColumns(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtDialogs::openFileName(QWidget* parent, const QString& folder, const QString& filter) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    readableColumns(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtDialogs::exportFileName(QWidget* parent, const QString& folder,
                                  const QString& defaultName, const QString& filter) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(defaultName);
    readableColumns(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}
