#pragma once

#include <QString>
#include <optional>

#include "grid/gridtypes.h"
#include "records/powerbands.h"

// The Optical Power grid's bands: the position chosen, every record's band in it (kept up to
// date as records arrive), and what that makes of a Power cell's colours and tooltip. UI thread.
class GridBands {
  public:
    explicit GridBands(const tarvex::power::PowerRecords& records) : m_records(records) {}

    void Show(tarvex::power::PositionLimits position, QString source);
    void Clear();
    bool Shown() const { return m_placed.has_value(); }
    // The position and the records' bands; nothing while no bands are shown.
    const tarvex::power::PlacedRecords* Placed() const;
    const QString& Source() const { return m_source; }

    // Places the records again (after records were stored or cleared).
    void Refresh();
    // Tints a judged Power cell by its band; other cells keep their colours.
    void Paint(int col, int row, CellPaint& paint) const;
    // The tooltip of cell (col, row): band, power, margin and limits, and what the band means;
    // empty for a cell without.
    QString Tip(int col, int row) const;
    // The position, its limits and the counts per wavelength, a line each, for the report.
    QStringList Summary() const;

  private:
    const tarvex::power::PowerBand* Cell(int col, int row, int& wavelength) const;

    const tarvex::power::PowerRecords& m_records;
    std::optional<tarvex::power::PlacedRecords> m_placed;
    QString m_source;
};
