#include "app/FrmHelp.h"

#include "app/AppIcon.h"
#include "app/Layout.h"
#include "app/QtText.h"
#include "form/FormTexts.h"
#include "form/HelpFile.h"

#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>

FrmHelp::FrmHelp(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FrmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(helpIcon());
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(kMainPointSize);
    setFont(font);

    const Place& place = placeOf(frmHelpLayout(), "TextHelp");
    m_textHelp = new QPlainTextEdit(this);
    m_textHelp->setObjectName(QStringLiteral("TextHelp"));
    m_textHelp->setGeometry(pixels(place));
    m_textHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_textHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textHelp->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Read, not edited; the keys still move through it and select.
    m_textHelp->setReadOnly(true);
    m_textHelp->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setFocusProxy(m_textHelp);
    // Esc closes it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void FrmHelp::Form_Load(const QPoint& mainTopLeft, const std::filesystem::path& file) {
    // Fixed size, placed below the main window's top, with its caption.
    setFixedSize(twipsToPixels(kHelpClientWidth, kHelpClientHeight));
    move(mainTopLeft + QPoint(0, twipsToPixels(kHelpBelowMainTop)));
    setWindowTitle(qtext(formtexts::kHelpCaption));
    // Shown, painted with an empty text box, before the file is read.
    show();
    QTimer::singleShot(0, this, [this, file] {
        // The whole file read in one go; a failure leaves the box empty.
        m_textHelp->setPlainText(qtext(readHelpText(file)));
        emit textLoaded();
    });
}
