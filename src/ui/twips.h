#pragma once
// Window layouts are drawn in twips (1/1440 inch). Qt lays out in
// device-independent pixels of 1/96 inch, so 15 twips make one pixel; the
// platform scales on high-density screens.
#include <QRect>
#include <QSize>

namespace corvanta {

inline constexpr int kTwipsPerPixel = 15;

constexpr int twipsToPixels(int twips) {
    // Rounded to the nearest pixel, halves away from zero.
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

inline QSize twipsSize(int width, int height) {
    return {twipsToPixels(width), twipsToPixels(height)};
}

}  // namespace corvanta
