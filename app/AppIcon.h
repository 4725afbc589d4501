#pragma once

#include <QIcon>

// The windows' icons, drawn here at 32 x 32 and 16 x 16 pixels rather than shipped as
// pictures: a water drop over a mixer drum for the program, the drop with a question mark
// for its help window.
QIcon appIcon();
QIcon helpIcon();
