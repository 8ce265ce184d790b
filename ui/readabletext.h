#pragma once

#include <QColor>

namespace ui {

// The least contrast text keeps with its background (the usual accessibility rule for body text).
inline constexpr double kLeastTextContrast = 4.5;

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b);

// `text` when it reads well on `background`, else black or white, whichever reads better. What
// the program paints on a fixed colour (a light grey, say) stays readable under a dark desktop
// theme, whose text colour is light.
QColor ReadableText(const QColor& text, const QColor& background);

}  // namespace ui
