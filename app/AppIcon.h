#pragma once

#include <QIcon>
#include <QPixmap>

// The windows' icons, drawn here at 32 x 32 and 16 x 16 pixels rather than shipped as
// pictures: a water drop over a mixer drum for the program, the drop with a question mark
// for its help window.
QIcon appIcon();
QIcon helpIcon();

// The program's picture at any size, drawn as the window's icon is (for the icons a desktop
// shows in its menus, rendered from this same drawing when the program is packaged).
// Needs a QGuiApplication.
QPixmap appIconPicture(int size);
