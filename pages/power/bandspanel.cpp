/*
 * Builds and fills the strip that explains the tinted cells: a caption with the position, one key
 * label per band, and a line of counts. The key labels are made once in the constructor from the
 * same BandTint and BandText that GridBands paints with, so key and grid cannot drift apart. Show
 * only replaces the two texts and expects records whose bands have already been counted.
 */
#include "pages/power/bandspanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "pages/power/bandtint.h"
#include "ui/readabletext.h"

namespace {

using tarvex::power::Band;

// The label paints no background of its own, so its text colour is chosen to read on `background`,
// starting from the theme's colour.
QLabel* PageText(const QColor& background, QWidget* parent) {
    auto* label = new QLabel(parent);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText,
                     ui::ReadableText(colours.color(QPalette::WindowText), background));
    label->setPalette(colours);
    return label;
}

// A key entry: the band's name on its tint, as the grid paints it.
QLabel* NewKeyLabel(Band band, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(tarvex::power::BandName(band)), parent);
    // Without this a child label would not paint its Window colour, and the tint would not appear.
    label->setAutoFillBackground(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, BandTint(band));
    colours.setColor(QPalette::WindowText, BandText(band, colours.color(QPalette::WindowText)));
    label->setPalette(colours);
    label->setContentsMargins(6, 1, 6, 1);
    label->setToolTip(BandExplained(band));
    return label;
}

}  // namespace

CBandsPanel::CBandsPanel(const QColor& pageBackground, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* keyRow = new QHBoxLayout;
    m_position = PageText(pageBackground, this);
    keyRow->addWidget(m_position);
    for (const Band band : tarvex::power::kBands) {
        // Indexed by the band's numeric value, as KeyLabel looks it up.
        m_key[static_cast<int>(band)] = NewKeyLabel(band, this);
        keyRow->addWidget(m_key[static_cast<int>(band)]);
    }
    keyRow->addStretch();
    column->addLayout(keyRow);
    m_counts = PageText(pageBackground, this);
    m_counts->setWordWrap(true);
    m_counts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_counts);
}

void CBandsPanel::Show(const tarvex::power::PlacedRecords& placed, const QString& source) {
    const tarvex::power::PositionLimits& position = placed.position;
    const QString name = QString::fromStdString(position.name).trimmed();
    // The name brings its own leading space, so an unnamed position leaves no gap: "position 2
    // OLT-Rack1 (...)" or "position 2 (...)". Name and source go into one arg() call, so a "%3"
    // inside the name is not taken for a placeholder.
    m_position->setText(QStringLiteral("Bands of position %1%2 (%3):")
                            .arg(position.no)
                            .arg(name.isEmpty() ? QString() : QStringLiteral(" ") + name, source));
    QStringList lines;
    for (const tarvex::power::BandCounts& wavelength : placed.bands.counts) {
        lines << QString::fromStdString(tarvex::power::CountsText(wavelength));
    }
    m_counts->setText(lines.join(QStringLiteral("; ")));
}

QString CBandsPanel::PositionText() const { return m_position->text(); }

QString CBandsPanel::CountsText() const { return m_counts->text(); }

// Includes the margins and the extra lines the counts wrap to at a narrow width.
int CBandsPanel::HeightFor(int width) const { return layout()->totalHeightForWidth(width); }
