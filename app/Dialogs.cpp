#include "Dialogs.h"

#include "AppTexts.h"

#include <QAbstractButton>
#include <QFileDialog>

#include <utility>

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
    QMessageBox box(message.icon, QString::fromLatin1(apptexts::kMessageCaption), text,
                    message.buttons, parent);
    if (message.defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(message.defaultButton);
        box.setEscapeButton(message.defaultButton);
    }
    m_open.append({message.text, &box});
    const int pressed = box.exec();
    m_open.removeIf([&box](const OpenBox& open) { return open.box == &box; });
    return static_cast<QMessageBox::StandardButton>(pressed);
}

void QtDialogs::withdraw(const QString& text) {
    for (const OpenBox& open : std::as_const(m_open)) {
        if (open.text != text || !open.box)
            continue;
        QAbstractButton* escape = open.box->escapeButton();
        open.box->done(escape ? open.box->standardButton(escape) : QMessageBox::Ok);
    }
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& defaultName,
                                const QString& filter) {
    // The mix log is appended to, so choosing an existing file is no overwrite.
    return QFileDialog::getSaveFileName(parent, QString(), defaultName, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}
