#pragma once

#include "form/FormLayout.h"

#include <QRect>
#include <QSize>

// The layout table (FormLayout.h) in Qt's terms: pixels at 96 dots per inch, which Qt scales
// for high-DPI screens.
QSize twipsToPixels(int width, int height);
QRect pixels(const Place& place);
