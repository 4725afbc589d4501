#include "app/FrmMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // On Unix QApplication also applies the user's locale (setlocale(LC_ALL, "")), which
    // gives the mix log's header its date and time forms.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane-utility"));
    FrmMain window;
    window.Form_Load();
    return QApplication::exec();
}
