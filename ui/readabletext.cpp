/*
 * Rates a colour pair by its WCAG contrast ratio and replaces text that falls below the limit.
 * Alpha plays no part.
 */
#include "ui/readabletext.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Relative luminance of an sRGB colour, 0 for black to 1 for white.
double Luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

}  // namespace

double Contrast(const QColor& a, const QColor& b) {
    // The braces select the std::minmax overload that returns copies; the two-argument form would
    // leave references to temporaries already destroyed.
    const auto [dark, light] = std::minmax({Luminance(a), Luminance(b)});
    // The 0.05 keeps black from causing a division by zero: white on black gives 1.05 / 0.05 = 21.
    return (light + 0.05) / (dark + 0.05);
}

QColor ReadableText(const QColor& text, const QColor& background) {
    if (Contrast(text, background) >= kLeastTextContrast) return text;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return Contrast(black, background) >= Contrast(white, background) ? black : white;
}

}  // namespace ui
