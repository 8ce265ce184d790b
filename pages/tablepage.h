#pragma once

#include <QFont>
#include <QAbstractScrollArea>
#include <QWidget>

#include "meter/devicetype.h"
#include "ui/headerfields.h"

// What the two table pages share: the device type they show, their template size (Arial 9 pt
// dialog units) and the main window's header fields, read when a file is written.
class CTablePage : public QWidget {
    Q_OBJECT

  public:
    CTablePage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader, int widthUnits,
               int heightUnits, QWidget* parent);

    HeaderFields ReadHeaderFields() const { return m_readHeader(); }
    tarvex::DeviceType DeviceType() const { return m_deviceType; }

  protected:
    static QFont TemplateFont();
    // The grid the mouse wheel scrolls: one row per notch, anywhere over the page.
    void SetWheelGrid(QAbstractScrollArea* grid) { m_wheelGrid = grid; }
    void wheelEvent(QWheelEvent* event) override;

  private:
    const tarvex::DeviceType m_deviceType;
    const HeaderFieldReader m_readHeader;
    QAbstractScrollArea* m_wheelGrid = nullptr;
};
