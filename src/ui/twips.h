#pragma once
// Window layouts are drawn in twips (1/1440 inch). Qt lays out in
// device-independent pixels of 1/96 inch, so 15 twips make one pixel; the
// platform scales on high-density screens.
#include <QRect>
#include <QSize>

namespace corvanta {

inline constexpr int kTwipsPerPixel = 15;

constexpr int twipsToPixels(int twips) {
    // Rounded to the nearest pixel, halves away from zero; in 64 bits, since
    // stored values can lie anywhere in the int range.
    const long long t = twips;
    return static_cast<int>(t >= 0 ? (t + kTwipsPerPixel / 2) / kTwipsPerPixel
                                    : -((-t + kTwipsPerPixel / 2) / kTwipsPerPixel));
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

inline QSize twipsSize(int width, int height) {
    return {twipsToPixels(width), twipsToPixels(height)};
}

}  // namespace corvanta
