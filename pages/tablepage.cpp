#include "pages/tablepage.h"

#include <QFileDialog>
#include <QScrollBar>
#include <QWheelEvent>

#include "grid/virtualgridctrl.h"
#include "pages/csvfile.h"
#include "ui/dialogunits.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"

CTablePage::CTablePage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader, int widthUnits,
                       int heightUnits, QWidget* parent)
    : QWidget(parent), m_deviceType(deviceType), m_readHeader(std::move(readHeader)) {
    setFont(TemplateFont());
    const DialogUnits units(font());
    resize(units.X(widthUnits), units.Y(heightUnits));
}

QFont CTablePage::TemplateFont() { return QFont(QStringLiteral("Arial"), 9); }

void CTablePage::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (m_wheelGrid == nullptr || delta == 0) return QWidget::wheelEvent(event);
    m_wheelGrid->verticalScrollBar()->triggerAction(delta < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                              : QAbstractSlider::SliderSingleStepSub);
    event->accept();
}

void CTablePage::ShowTableFromItsStart(CVirtualGridCtrl* grid) {
    grid->SetVisOrigin({grid->GetFixed().GetCount(), 0});
}

bool CTablePage::SaveCsv(const std::string& stem,
                         const std::function<std::string(const HeaderFields&)>& contents) {
    return SaveFile(stem, {".csv", "csv (comma separated files)(*.csv)"},
                    [&contents](const HeaderFields& header) -> std::optional<std::string> {
                        return contents(header);
                    });
}

bool CTablePage::SaveFile(
    const std::string& stem, const FileKind& kind,
    const std::function<std::optional<std::string>(const HeaderFields&)>& contents,
    const QString& unmade) {
    const auto path = AskForFile(
        QString::fromStdString(tarvex::csv::ProposedFileNameToday(stem, kind.extension)), kind);
    if (!path) return false;
    const std::string file = path->toStdString();
    const std::optional<std::string> made = contents(ReadHeaderFields());
    if (!made) {
        ui::ShowMessageBox(window(), unmade);
        return false;
    }
    const tarvex::files::SaveResult result = tarvex::files::Save(file, *made);
    if (result.status == tarvex::files::SaveStatus::Saved) return true;
    ui::ShowMessageBox(window(),
                       QString::fromStdString(tarvex::csv::SaveFailureMessage(result, file)));
    return false;
}

std::optional<QString> CTablePage::AskForFile(const QString& proposedName, const FileKind& kind) {
    if (m_chooseFile) return m_chooseFile(proposedName);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromUtf8(kind.extension).mid(1));
    dialog.setNameFilter(QString::fromUtf8(kind.filter));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> CTablePage::AskForFileToOpen(const FileKind& kind) {
    if (m_chooseOpenFile) return m_chooseOpenFile(QString());
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromUtf8(kind.filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

CIconButton* CTablePage::AddIconButton(const IconButtonLayout& layout) {
    auto* button = new CIconButton(QString::fromUtf8(layout.caption), this);
    button->setGeometry(DialogUnits(font()).Rect(layout.left, 2, 45, 16));
    button->setAutoDefault(false);
    button->SetIcons(layout.hoverIcon, layout.normalIcon);
    button->SetColor(CIconButton::kTextHover, Qt::white);
    button->SetTooltipText(button->text());
    button->SetTransparent(true);
    return button;
}
