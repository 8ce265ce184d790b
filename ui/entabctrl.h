#pragma once

#include "ui/basetabctrl.h"

// The main window's tab control. Its look options (bits 1-16) are set by nobody in the program,
// so the plain look is what the operator sees; the back-tab colour comes from the owner
// (SetBkgndColor) and the bold selected caption is kept working for a build that wants it.
class CEnTabCtrl : public CBaseTabCtrl {
    Q_OBJECT

  public:
    enum LookOption { kSelection = 0x04 };

    using CBaseTabCtrl::CBaseTabCtrl;

    void EnableCustomLook(bool enable, int options);

  protected:
    void DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) const override;

  private:
    bool m_customLook = false;
    int m_options = 0;
};
