#include "pages/tablepage.h"

#include <QScrollBar>
#include <QWheelEvent>

#include "ui/dialogunits.h"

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
