#include "ui/icons.h"

// The icons live in a static library, whose resource registration no linker pulls in by itself.
// (Q_INIT_RESOURCE declares a global function, so this stays outside any namespace.)
static void RegisterIcons() { Q_INIT_RESOURCE(tarvex); }

QIcon ResourceIcon(int id) {
    static const bool registered = (RegisterIcons(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(id));
}
