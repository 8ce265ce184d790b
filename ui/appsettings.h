#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "meter/devicetype.h"
#include "ui/headerfields.h"

class QSettings;

// What the program remembers from one run to the next, in the desktop's usual place for settings
// (~/.config/Tarvex/Tarvex.conf on Linux, the registry on Windows): the model last chosen, the
// main window's geometry and the page it showed, the folder last used for each kind of file, the
// operator's Company, User and Note, whether the Chart view was shown, the bands chosen last and
// the port the meter answered on last. A value that is missing or cannot be read gives the
// default, so a damaged file never stops the program.
class CAppSettings {
  public:
    // The user's settings, in the platform's own format.
    CAppSettings();
    // The settings kept in the file `path` (tests use a temporary one).
    explicit CAppSettings(const QString& path);
    ~CAppSettings();
    CAppSettings(const CAppSettings&) = delete;
    CAppSettings& operator=(const CAppSettings&) = delete;

    std::optional<tarvex::DeviceType> Model() const;
    void SetModel(tarvex::DeviceType model);

    // As QWidget::saveGeometry gives it (place, size, maximised); empty when none is kept.
    QByteArray WindowGeometry() const;
    void SetWindowGeometry(const QByteArray& geometry);

    // The folder last used for files of `kind` ("threshold-csv"); empty when none is kept or
    // it is no longer there.
    QString Folder(const QString& kind) const;
    void SetFolder(const QString& kind, const QString& folder);

    // The page (tab index) the window showed when it closed; 0, the Threshold page, when none
    // is kept.
    int LastPage() const;
    void SetLastPage(int page);

    HeaderFields OperatorFields() const;
    void SetOperatorFields(const HeaderFields& fields);

    bool ChartShown() const;
    void SetChartShown(bool shown);

    // The bands last shown on the Optical Power page: the threshold file they came from (empty
    // for the Threshold page's table) and the position, 1-10.
    struct Bands {
        QString file;
        int position = 1;
    };
    std::optional<Bands> LastBands() const;
    void SetLastBands(const Bands& bands);

    // Every exchange at the meter's described pacing (the window's setting).
    bool DescribedPacing() const;
    void SetDescribedPacing(bool paced);

    // The port the meter answered on last (searched first next time); empty when none is kept.
    std::string MeterPort() const;
    void SetMeterPort(const std::string& port);

    // Writes what changed to the file now (it is written at the latest when this object goes).
    void Sync();

  private:
    QString Text(const QString& key) const;
    std::optional<int> Number(const QString& key) const;  // a whole number written as text

    std::unique_ptr<QSettings> m_store;
};
