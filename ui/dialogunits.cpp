/*
 * Measures the font once at construction, then converts dialog units to whole pixels by arithmetic
 * on the two stored sizes.
 */
#include "ui/dialogunits.h"

#include <QFontMetricsF>
#include <cmath>

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetricsF metrics(font);
    // The average width is measured over the 52 letters, as dialog templates always were.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_charWidth = metrics.horizontalAdvance(letters) / letters.size();
    m_charHeight = metrics.height();
}

int DialogUnits::X(int units) const {
    // Rounds to the nearest pixel: with an average width of 7, 50 units give 87.5 and so 88.
    return static_cast<int>(std::lround(units * m_charWidth / 4));
}

int DialogUnits::Y(int units) const {
    return static_cast<int>(std::lround(units * m_charHeight / 8));
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
}
