/*
 * Gives each band its tint, a text colour that reads on it and a worded explanation, shared by the
 * grid and the panel's key.
 */
#include "pages/power/bandtint.h"

#include "ui/readabletext.h"

using tarvex::power::Band;

QColor BandTint(Band band) {
    switch (band) {
        case Band::AbovePass:
            return {0xCF, 0xE8, 0xF7};  // light blue
        case Band::PassWarn:
            return {0xBF, 0xE6, 0xA8};  // light green
        case Band::WarnFail:
            return {0xF5, 0xAD, 0x52};  // orange
        case Band::BelowFail:
            return {0xE0, 0x7A, 0x96};  // pink
    }
    // Reached only by a value outside the four bands.
    return Qt::white;
}

QColor BandText(Band band, const QColor& themeText) {
    return ui::ReadableText(themeText, BandTint(band));
}

QString BandExplained(Band band) {
    // Indexed by the band's numeric value, so the order must follow the enum, and the names must
    // change with the colours in BandTint.
    static const char* const kTintNames[] = {"Light blue", "Light green", "Orange", "Pink"};
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(kTintNames[static_cast<int>(band)]),
                                        QString::fromUtf8(tarvex::power::BandMeaning(band)));
}
