#include "pages/tablepage.h"

#include "ui/dialogunits.h"

CTablePage::CTablePage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader, int widthUnits,
                       int heightUnits, QWidget* parent)
    : QWidget(parent), m_deviceType(deviceType), m_readHeader(std::move(readHeader)) {
    setFont(TemplateFont());
    const DialogUnits units(font());
    resize(units.X(widthUnits), units.Y(heightUnits));
}

QFont CTablePage::TemplateFont() { return QFont(QStringLiteral("Arial"), 9); }
