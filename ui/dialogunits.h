#pragma once

#include <QFont>
#include <QRect>

// Converts dialog-template units to pixels with the dialog font's base units, so windows keep
// the proportions the meter program's templates give them: x × average character width / 4,
// y × character height / 8.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;

  private:
    double m_charWidth;
    double m_charHeight;
};
