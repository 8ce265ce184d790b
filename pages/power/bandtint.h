#pragma once

#include <QColor>

#include "records/powerbands.h"

// The tints that pick out a power's band, on the grid and in the report. Four light colours of
// distinct hue and lightness, so they tell apart in grey too; the text on them is black or the
// theme's own, whichever reads (ui::ReadableText), on a light theme and a dark one alike.
QColor BandTint(tarvex::power::Band band);
// The text colour for a cell tinted by `band`, given the colour the theme would paint it in.
QColor BandText(tarvex::power::Band band, const QColor& themeText);
// The tint by its colour's name and what it says of a power: "Pink: below the Fail limit, ...".
QString BandExplained(tarvex::power::Band band);
