#include <QApplication>

#include "app/tarvexapp.h"
#include "meter/diagnostics.h"
#include "ui/icons.h"
#include "ui/messagebox.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvex"));
    QApplication::setWindowIcon(ResourceIcon(128));
    // The link's rare operator messages come from worker threads; boxes belong to the UI thread.
    tarvex::SetMessageHook([](const std::string& text) {
        QMetaObject::invokeMethod(
            qApp, [text] { ui::ShowMessageBox(nullptr, QString::fromStdString(text)); },
            Qt::QueuedConnection);
    });
    CTarvexApp app;
    return app.InitInstance();
}
