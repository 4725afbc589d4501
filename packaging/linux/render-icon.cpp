// Renders the window's icon, from the same drawing the window uses, as the PNG files of the
// hicolor icon theme: <folder>/<size>x<size>/apps/korvane-utility.png for each size given.
// Usage: korvane-icon-render FOLDER SIZE...
#include "app/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[]) {
    // A build machine need not have a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 3) {
        std::fputs("usage: korvane-icon-render FOLDER SIZE...\n", stderr);
        return 2;
    }
    const QString folder = args.at(1);
    for (qsizetype i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "korvane-icon-render: bad size '%s'\n", qPrintable(args.at(i)));
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = dir + QStringLiteral("/korvane-utility.png");
        const QPixmap picture = appIconPicture(size);
        if (!QDir().mkpath(dir) || picture.isNull() || !picture.save(file, "PNG")) {
            std::fprintf(stderr, "korvane-icon-render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
