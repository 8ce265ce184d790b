#include <QApplication>
#include <cstdio>

#include "app/commandline.h"
#include "app/tarvexapp.h"
#include "meter/diagnostics.h"
#include "pages/pagehistory.h"
#include "ui/appsettings.h"
#include "ui/icons.h"
#include "ui/messagebox.h"

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int Print(const CommandLine& line) {
    std::fputs(line.output.toLocal8Bit().constData(), *line.exitCode == 0 ? stdout : stderr);
    return *line.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Tarvex"));
    QApplication::setApplicationVersion(QStringLiteral(TARVEX_VERSION));
    // --help, --version and a wrong value of the program's own options are answered before the
    // window system is reached, so they work without a display too.
    const CommandLine early = ReadCommandLine(Arguments(argc, argv), OtherArguments::Left);
    if (early.exitCode) return Print(early);
    QApplication application(argc, argv);  // takes Qt's own options (-platform, -style) away
    const CommandLine line = ReadCommandLine(QApplication::arguments());
    if (line.exitCode) return Print(line);

    QApplication::setWindowIcon(ResourceIcon(128));
    // The link's rare operator messages come from worker threads; boxes belong to the UI thread.
    tarvex::SetMessageHook([](const std::string& text) {
        QMetaObject::invokeMethod(
            qApp, [text] { ui::ShowMessageBox(nullptr, QString::fromStdString(text)); },
            Qt::QueuedConnection);
    });
    CAppSettings settings;
    CTarvexApp app("/sys", &settings, line.options, std::make_shared<CPageHistory>());
    return app.InitInstance();
}
