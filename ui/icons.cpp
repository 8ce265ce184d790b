#include "ui/icons.h"

#include <mutex>

// The icons live in a static library, whose resource registration no linker pulls in by itself.
// (Q_INIT_RESOURCE declares a global function, so this stays outside any namespace.)
static void RegisterIcons() { Q_INIT_RESOURCE(tarvex); }

QIcon ResourceIcon(int id) {
    static std::once_flag registered;
    std::call_once(registered, RegisterIcons);
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(id));
}
