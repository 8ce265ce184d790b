#pragma once

#include <QWidget>

#include "records/powerbands.h"

class QLabel;

// Under the Optical Power grid while bands are shown: the position, a key to the four tints and
// the counts per wavelength. Its texts read on the page's fixed grey in every theme.
class CBandsPanel : public QWidget {
    Q_OBJECT

  public:
    CBandsPanel(const QColor& pageBackground, QWidget* parent);

    // `source`: where the limits came from ("Threshold page", a file name).
    void Show(const tarvex::power::PlacedRecords& placed, const QString& source);
    QString PositionText() const;
    QString CountsText() const;
    // The key's label of `band`, for tests and assistive technology.
    QLabel* KeyLabel(tarvex::power::Band band) const { return m_key[static_cast<int>(band)]; }
    // The height the panel needs at `width`.
    int HeightFor(int width) const;

  private:
    QLabel* m_position = nullptr;
    QLabel* m_key[tarvex::power::kBandCount] = {};
    QLabel* m_counts = nullptr;
};
