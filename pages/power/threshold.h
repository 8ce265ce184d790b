#pragma once

#include "pages/tablepage.h"

// The "Optical Power" page: the meter's stored power records (template 131, 476 × 215 dialog
// units).
class CThreshold : public CTablePage {
    Q_OBJECT

  public:
    CThreshold(tarvex::DeviceType deviceType, HeaderFieldReader readHeader,
               QWidget* parent = nullptr)
        : CTablePage(deviceType, std::move(readHeader), 476, 215, parent) {}
};
