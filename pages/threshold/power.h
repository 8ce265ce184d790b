#pragma once

#include "pages/tablepage.h"

// The "Threshold" page: the meter's threshold table (template 130, 480 × 215 dialog units).
class CPower : public CTablePage {
    Q_OBJECT

  public:
    CPower(tarvex::DeviceType deviceType, HeaderFieldReader readHeader, QWidget* parent = nullptr)
        : CTablePage(deviceType, std::move(readHeader), 480, 215, parent) {}
};
