/*
 * Builds a details dialog that shows a text in a read-only plain-text box above Copy and Close
 * buttons. Copy puts the box's current text on the clipboard, and Close or Escape rejects the
 * dialog. Because of WA_DeleteOnClose the dialog frees itself once closed, so a caller must not
 * use its pointer after that.
 */
#include "app/StatusDetails.h"

#include "app/QtText.h"
#include "form/FormTexts.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

StatusDetails::StatusDetails(QWidget* parent, const QString& text) : QDialog(parent) {
    setObjectName(QStringLiteral("StatusDetails"));
    setWindowTitle(qtext(formtexts::kStatusDetailsCaption));
    setAttribute(Qt::WA_DeleteOnClose);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("TextDetails"));
    m_text->setReadOnly(true);
    m_text->setPlainText(text);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(qtext(formtexts::kCopy), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("CmdCopy"));
    QPushButton* close = buttons->addButton(qtext(formtexts::kClose), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CmdClose"));
    // Close is the default button, so Enter closes the box rather than copying the text.
    close->setDefault(true);
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_text->toPlainText()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    resize(480, 200);
}
