/*
 * Builds a small fixed-size dialog whose layout is measured in dialog units of its own font, so
 * positions follow the text size; OK ends it through accept().
 */
#include "app/aboutdlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/dialogunits.h"
#include "ui/icons.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Tarvex"));
    const DialogUnits units(font());
    setFixedSize(units.X(235), units.Y(55));
    auto* icon = new QLabel(this);
    icon->setPixmap(ResourceIcon(128).pixmap(32, 32));
    // Only the position follows the font: 32 pixels matches the pixmap requested above.
    icon->setGeometry(units.X(11), units.Y(17), 32, 32);
    auto* version = new QLabel(QStringLiteral("Tarvex Version 1.8"), this);
    version->setGeometry(units.Rect(40, 10, 119, 8));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(units.Rect(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);
}
