/*
 * Keeps the chosen position together with the bands computed for the records, and answers the
 * grid's questions about a cell from that. Show stores the position and Refresh computes the
 * bands; Refresh has to run again whenever the records change, because painting and tooltips read
 * the stored result. Paint and Tip both find their cell through Cell, and Clear turns them all off
 * by dropping the stored position.
 */
#include "pages/power/gridbands.h"

#include <QStringList>

#include "pages/power/bandtint.h"

void GridBands::Show(tarvex::power::PositionLimits position, QString source) {
    // The bands start empty; Refresh fills them from the position just stored.
    m_placed = tarvex::power::PlacedRecords{std::move(position), {}};
    m_source = std::move(source);
    Refresh();
}

void GridBands::Clear() {
    m_placed.reset();
    m_source.clear();
}

const tarvex::power::PlacedRecords* GridBands::Placed() const {
    return m_placed ? &*m_placed : nullptr;
}

void GridBands::Refresh() {
    if (m_placed) m_placed->bands = tarvex::power::BandsOf(m_records, m_placed->position);
}

// Null for a column that is not a power column, while no bands are shown, or for a row not yet
// placed; `wavelength` is set only on success. The row is checked against the stored cells, so a
// record added since the last Refresh has none.
const tarvex::power::PowerBand* GridBands::Cell(int col, int row, int& wavelength) const {
    const std::optional<int> w = m_records.PowerColumnWavelength(col);
    if (!m_placed || !w || row < 0 || row >= static_cast<int>(m_placed->bands.cells.size())) {
        return nullptr;
    }
    wavelength = *w;
    return &m_placed->bands.cells[row][*w];
}

void GridBands::Paint(int col, int row, CellPaint& paint) const {
    int wavelength = 0;
    const tarvex::power::PowerBand* cell = Cell(col, row, wavelength);
    if (cell == nullptr || !cell->band) return;
    paint.background = BandTint(*cell->band);
    // On entry paint.text holds the colour the cell would otherwise have, which BandText starts
    // from.
    paint.text = BandText(*cell->band, paint.text);
}

QString GridBands::Tip(int col, int row) const {
    int wavelength = 0;
    const tarvex::power::PowerBand* cell = Cell(col, row, wavelength);
    if (cell == nullptr) return {};
    const QString tip = QString::fromStdString(tarvex::power::BandTip(
        *cell, m_placed->position.limits[wavelength], m_records.PowerText(row, wavelength)));
    // A cell without a tip gets no explanation either, so no tooltip holds just a meaning.
    if (tip.isEmpty()) return tip;
    // Then what the tint, or the want of one, means.
    return tip + u'\n' +
           (cell->band ? BandExplained(*cell->band)
                       : QString::fromUtf8(tarvex::power::NoBandMeaning(cell->reason)));
}

// One line for the position, then its limits per wavelength, then the counts; empty while no bands
// are shown.
QStringList GridBands::Summary() const {
    if (!m_placed) return {};
    const tarvex::power::PositionLimits& position = m_placed->position;
    const QString name = QString::fromStdString(position.name).trimmed();
    QStringList lines{QStringLiteral("Position %1%2 (%3)")
                          .arg(position.no)
                          .arg(name.isEmpty() ? QString() : QStringLiteral(" ") + name, m_source)};
    for (const tarvex::power::WavelengthLimits& limits : position.limits) {
        lines << QString::fromStdString(limits.wavelength + ": " +
                                        tarvex::power::LimitsText(limits));
    }
    for (const tarvex::power::BandCounts& counts : m_placed->bands.counts) {
        lines << QString::fromStdString(tarvex::power::CountsText(counts));
    }
    return lines;
}
