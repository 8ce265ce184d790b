#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "meter/devicetype.h"
#include "records/powerbands.h"
#include "thresholds/thresholdmodel.h"
#include "ui/appsettings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the operator chose for the Optical Power grid's bands.
struct BandsChoice {
    enum class Action { Cancel, Show, Clear };
    Action action = Action::Cancel;
    tarvex::power::PositionLimits position;  // with Show
    QString source;                          // with Show: "Threshold page" or the file's name
    QString file;                            // with Show: the file's path; empty for the page
};

// The small dialog behind the "Bands" button: where the limits come from (the Threshold page's
// table as it stands, or a threshold file read as the Threshold page's Open reads it) and which
// position (No. and name). "Clear" returns the grid to its plain look. It opens on the choice
// shown last, in this run or the one before.
class CBandsChooser : public QDialog {
    Q_OBJECT

  public:
    // `pageTable`: the Threshold page's table; without it only a file can be chosen.
    // `bandsShown`: the grid shows bands now (Clear is offered). `last`: the source and position
    // shown last, chosen again (a file that can no longer be read says why).
    CBandsChooser(tarvex::DeviceType type, const tarvex::threshold::ThresholdTable* pageTable,
                  bool bandsShown, QWidget* parent = nullptr,
                  const std::optional<CAppSettings::Bands>& last = std::nullopt);

    BandsChoice Choice() const;

    QRadioButton* PageSource() const { return m_pageSource; }
    QRadioButton* FileSource() const { return m_fileSource; }
    QLineEdit* FilePath() const { return m_filePath; }
    QComboBox* Positions() const { return m_positions; }
    QPushButton* ShowButton() const { return m_show; }
    QPushButton* ClearButton() const { return m_clear; }
    // Why a file cannot be used; empty when it can.
    QString Problem() const;
    // Reads the file named in the path field and lists its positions.
    void ReadFile();

  private:
    void BuildSourceRow();
    void ChooseAgain(const CAppSettings::Bands& last);
    void SourceChanged();
    void BrowseFile();
    const tarvex::threshold::ThresholdTable* ChosenTable() const;
    void FillPositions();

    const tarvex::DeviceType m_type;
    const tarvex::threshold::ThresholdTable* const m_pageTable;
    std::optional<tarvex::threshold::ThresholdTable> m_fileTable;
    BandsChoice::Action m_action = BandsChoice::Action::Cancel;
    QRadioButton* m_pageSource = nullptr;
    QRadioButton* m_fileSource = nullptr;
    QLineEdit* m_filePath = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_problem = nullptr;
    QComboBox* m_positions = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_clear = nullptr;
};
