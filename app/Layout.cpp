/*
 * Converts the layout table's twip sizes and places into Qt pixel sizes and rectangles.
 */
#include "app/Layout.h"

QSize twipsToPixels(int width, int height) {
    return {twipsToPixels(width), twipsToPixels(height)};
}

QRect pixels(const Place& place) {
    const PixelRect r = place.pixelRect();
    return {r.left, r.top, r.width, r.height};
}
