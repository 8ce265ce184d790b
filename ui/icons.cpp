#include "ui/icons.h"

#include <mutex>

// The resources live in a static library, whose resource registration no linker pulls in by
// itself. (Q_INIT_RESOURCE declares a global function, so this stays outside any namespace.)
static void RegisterTarvexResources() { Q_INIT_RESOURCE(tarvex); }

void RegisterResources() {
    static std::once_flag registered;
    std::call_once(registered, RegisterTarvexResources);
}

QIcon ResourceIcon(int id) {
    RegisterResources();
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(id));
}
