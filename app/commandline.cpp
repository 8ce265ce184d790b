/*
 * Turns an argument list into either start options or a finished answer, leaving the printing and
 * the exit to the caller. The tests run in a fixed order: help, version, parse errors, stray
 * arguments, then the model's name. main calls it twice, first with the window system's arguments
 * let through, then on what QApplication has left, when anything unknown is refused.
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "ui/modelnames.h"

namespace {

constexpr int kUsageError = 1;  // as Qt's own parser ends on a wrong option

// The empty braces leave the start options at their defaults. An exit code of 0 still counts as
// set, so the caller ends for help as it does for an error.
CommandLine Finished(int exitCode, const QString& output) { return {{}, exitCode, output}; }

CommandLine UsageError(const QString& message) {
    return Finished(kUsageError, QStringLiteral("tarvex: %1\nTry 'tarvex --help'.\n").arg(message));
}

// Read before the application object exists, the help names the program as it was started.
QString HelpText(const QCommandLineParser& parser, const QStringList& arguments) {
    QString text = parser.helpText();
    // first() needs a non-empty list.
    if (!arguments.isEmpty()) text.replace(QStringLiteral("<executable_name>"), arguments.first());
    return text;
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments, OtherArguments others) {
    QCommandLineParser parser;
    // "-reverse" and "-stylesheet" are the window system's, not -r -e -v ... or -s -t ... -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Reads and writes the threshold table of a handheld PON optical power meter on a USB "
        "serial port, reads its stored power records and manages its adjust factors."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption model(
        QStringLiteral("model"),
        QStringLiteral("Start with meter model M (RQ7A, RQ8A, RV7B or RQ8C) without asking."),
        QStringLiteral("M"));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Search the serial port PATH for the meter before any other port."),
        QStringLiteral("PATH"));
    const QCommandLineOption allPorts(
        QStringLiteral("all-ports"),
        QStringLiteral("Search every serial port for the meter, not only USB serial adapters "
                       "(as TARVEX_ALL_PORTS=1 does)."));
    const QCommandLineOption paced(
        QStringLiteral("paced"),
        QStringLiteral("Wait the meter's described settle time on every exchange (as "
                       "TARVEX_PACED=1 or the window's Described pacing setting)."));
    parser.addOption(model);
    parser.addOption(port);
    parser.addOption(allPorts);
    parser.addOption(paced);

    // parse() only reports a failure, where process() would print and end the program itself; the
    // result is kept so that help and version can answer first.
    const bool parsed = parser.parse(arguments);
    // addHelpOption() also registers help-all, which the returned option does not cover, so it is
    // tested by name.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        return Finished(0, HelpText(parser, arguments));
    }
    if (parser.isSet(version)) {
        return Finished(0, QCoreApplication::applicationName() + u' ' +
                               QCoreApplication::applicationVersion() + u'\n');
    }
    const bool othersLeft = others == OtherArguments::Left;
    // With others left, a failure passes only if some option name is unknown: "-platform
    // offscreen" goes through, while a lone "--model" without its value is refused already on the
    // first call.
    if (!parsed && !(othersLeft && !parser.unknownOptionNames().isEmpty())) {
        return UsageError(parser.errorText());
    }
    // In "-platform offscreen" the second word counts as positional until QApplication has removed
    // the pair, so this waits for the strict call.
    if (!othersLeft && !parser.positionalArguments().isEmpty()) {
        return UsageError(QStringLiteral("unexpected argument '%1'")
                              .arg(parser.positionalArguments().constFirst()));
    }
    CommandLine line;
    if (parser.isSet(model)) {
        // An unmatched name must end here, since an empty model would open the model dialog
        // instead.
        line.options.model = ui::ModelNamed(parser.value(model));
        if (!line.options.model) {
            return UsageError(QStringLiteral("unknown model '%1' (RQ7A, RQ8A, RV7B or RQ8C)")
                                  .arg(parser.value(model)));
        }
    }
    // Without --port this is empty, which SetUpPortSearch() takes as no port asked for.
    line.options.port = parser.value(port);
    line.options.allPorts = parser.isSet(allPorts);
    line.options.paced = parser.isSet(paced);
    return line;
}
