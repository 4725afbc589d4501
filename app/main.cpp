#include "FrmMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane-utility"));
    FrmMain window;
    window.Form_Load();
    return QApplication::exec();
}
