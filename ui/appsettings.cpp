/*
 * Keeps the program's settings in a QSettings store that each getter reads and each setter writes
 * directly, with no copy held in between. Apart from the window geometry, values are stored as
 * strings and read through Text, which turns a missing entry or one of another type into an empty
 * string. Number and the getters then turn what they cannot use into a default or an empty
 * optional. Changes reach the disk when Sync is called, or at the latest when the store is
 * destroyed.
 */
#include "ui/appsettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <algorithm>

#include "ui/modelnames.h"

namespace {

const QString kModel = QStringLiteral("model");
const QString kGeometry = QStringLiteral("window/geometry");
const QString kPage = QStringLiteral("window/page");
// A prefix: the kind is appended, so "threshold-csv" is kept under "folders/threshold-csv".
const QString kFolders = QStringLiteral("folders/");
const QString kCompany = QStringLiteral("operator/company");
const QString kUser = QStringLiteral("operator/user");
const QString kNote = QStringLiteral("operator/note");
const QString kChartShown = QStringLiteral("power/chartShown");
const QString kBandsSource = QStringLiteral("power/bandsFrom");
const QString kBandsFile = QStringLiteral("power/bandsFile");
const QString kBandsPosition = QStringLiteral("power/bandsPosition");
const QString kFromPage = QStringLiteral("page");
const QString kFromFile = QStringLiteral("file");
constexpr int kPositions = 10;
const QString kMeterPort = QStringLiteral("meter/port");
const QString kDescribedPacing = QStringLiteral("meter/describedPacing");

}  // namespace

CAppSettings::CAppSettings()
    : m_store(std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Tarvex"),
                                          QStringLiteral("Tarvex"))) {}

CAppSettings::CAppSettings(const QString& path)
    : m_store(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

// Defined here because the header only declares QSettings, and the unique_ptr needs the complete
// type to delete it.
CAppSettings::~CAppSettings() = default;

// A value of another type (a list, where a hand-edited line holds a bare comma) reads as empty.
QString CAppSettings::Text(const QString& key) const {
    const QVariant value = m_store->value(key);
    // Setters whose values are read through here must store strings: an int or bool would come
    // back as its own type and read as empty.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<int> CAppSettings::Number(const QString& key) const {
    bool ok = false;
    // toInt fails on an empty string and on trailing letters, so a missing entry and "12abc" both
    // give no number.
    const int number = Text(key).toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<tarvex::DeviceType> CAppSettings::Model() const {
    return ui::ModelNamed(Text(kModel));
}

void CAppSettings::SetModel(tarvex::DeviceType model) {
    m_store->setValue(kModel, ui::ModelName(model));
}

// Read without Text, which would reject a byte array; a missing entry converts to an empty one.
QByteArray CAppSettings::WindowGeometry() const { return m_store->value(kGeometry).toByteArray(); }

void CAppSettings::SetWindowGeometry(const QByteArray& geometry) {
    m_store->setValue(kGeometry, geometry);
}

QString CAppSettings::Folder(const QString& kind) const {
    const QString folder = Text(kFolders + kind);
    // Checked at every read, so a folder that is gone reads as none, while its entry stays and
    // counts again once the folder is back.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void CAppSettings::SetFolder(const QString& kind, const QString& folder) {
    m_store->setValue(kFolders + kind, folder);
}

// Missing, unreadable and negative entries give 0. There is no upper limit here: a stored 99 comes
// back as 99, so the caller has to hold it against its own page count.
int CAppSettings::LastPage() const { return std::max(0, Number(kPage).value_or(0)); }

void CAppSettings::SetLastPage(int page) { m_store->setValue(kPage, QString::number(page)); }

HeaderFields CAppSettings::OperatorFields() const {
    return {Text(kCompany), Text(kUser), Text(kNote)};
}

void CAppSettings::SetOperatorFields(const HeaderFields& fields) {
    m_store->setValue(kCompany, fields.company);
    m_store->setValue(kUser, fields.user);
    m_store->setValue(kNote, fields.note);
}

// Only the two words the file writes count; anything else leaves the view hidden.
bool CAppSettings::ChartShown() const { return Text(kChartShown) == QLatin1String("true"); }

void CAppSettings::SetChartShown(bool shown) {
    m_store->setValue(kChartShown, shown ? QStringLiteral("true") : QStringLiteral("false"));
}

std::optional<CAppSettings::Bands> CAppSettings::LastBands() const {
    const QString source = Text(kBandsSource);
    const std::optional<int> position = Number(kBandsPosition);
    // The position is needed for either source, so a stored 0 or 11 drops the bands even when the
    // file entry is good.
    if (!position || *position < 1 || *position > kPositions) return std::nullopt;
    if (source == kFromPage) return Bands{QString(), *position};
    const QString file = Text(kBandsFile);
    // A file source without a path is refused, because an empty `file` in Bands means the
    // Threshold page.
    if (source != kFromFile || file.isEmpty()) return std::nullopt;
    return Bands{file, *position};
}

void CAppSettings::SetLastBands(const Bands& bands) {
    // The source follows from whether `file` is empty. The path is written even then, which clears
    // one left from earlier bands.
    m_store->setValue(kBandsSource, bands.file.isEmpty() ? kFromPage : kFromFile);
    m_store->setValue(kBandsFile, bands.file);
    m_store->setValue(kBandsPosition, QString::number(bands.position));
}

bool CAppSettings::DescribedPacing() const {
    return Text(kDescribedPacing) == QLatin1String("true");
}

void CAppSettings::SetDescribedPacing(bool paced) {
    m_store->setValue(kDescribedPacing, paced ? QStringLiteral("true") : QStringLiteral("false"));
}

std::string CAppSettings::MeterPort() const {
    // encodeName and the decodeName in SetMeterPort are inverse conversions, so the port's name
    // goes through the store as text and comes back in the system's file name encoding.
    return QFile::encodeName(Text(kMeterPort)).toStdString();
}

void CAppSettings::SetMeterPort(const std::string& port) {
    m_store->setValue(kMeterPort, QFile::decodeName(QByteArray::fromStdString(port)));
}

void CAppSettings::Sync() { m_store->sync(); }
