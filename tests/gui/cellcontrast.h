#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

// Measures how well a cell's text reads on its background in a rendered grid, as the usual
// accessibility rule does (contrast ratio of relative luminances; 4.5 is enough for body text).
namespace tarvex::test {

inline double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

inline double ContrastRatio(const QColor& a, const QColor& b) {
    const auto [dark, light] = std::minmax({Luminance(a), Luminance(b)});
    return (light + 0.05) / (dark + 0.05);
}

// The background of `cell` in `image` (its most frequent colour) and the contrast of its text
// with it: that of the text pixel that stands out most (the middle of a stroke, not its smoothed
// edge). The cell's border, where grid lines and the focus mark lie, is left out.
struct CellContrast {
    QColor background;
    double ratio = 1.0;
};

inline CellContrast MeasureCell(const QImage& image, const QRect& cell) {
    const QRect inside = cell.adjusted(3, 3, -4, -4);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) std::tie(background, most) = std::pair{it.key(), it.value()};
    }
    CellContrast measured{QColor::fromRgb(background), 1.0};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        measured.ratio =
            std::max(measured.ratio, ContrastRatio(QColor::fromRgb(it.key()), measured.background));
    }
    return measured;
}

// A dark desktop theme: light text on dark windows and fields.
inline QPalette DarkPalette() {
    QPalette dark;
    const QColor window(0x2B, 0x2B, 0x2B);
    const QColor base(0x1E, 0x1E, 0x1E);
    const QColor text(0xE8, 0xE8, 0xE8);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(0x3D, 0x7A, 0xC8));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

}  // namespace tarvex::test
