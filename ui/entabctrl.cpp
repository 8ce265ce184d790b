/*
 * Adds an optional bold caption for the selected tab and leaves the rest of the drawing to the
 * base class.
 */
#include "ui/entabctrl.h"

#include <QPainter>

void CEnTabCtrl::EnableCustomLook(bool enable, int options) {
    m_customLook = enable;
    m_options = options;
    update();
}

void CEnTabCtrl::DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) const {
    painter.save();
    QFont font = painter.font();
    // Set on each call, so a painter that arrives with a bold font is put back to regular for the
    // other tabs.
    font.setBold(m_customLook && selected && (m_options & kSelection));
    painter.setFont(font);
    CBaseTabCtrl::DrawItem(painter, index, rect, selected);
    painter.restore();
}
