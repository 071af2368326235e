#include "ui/Artwork.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

namespace {

struct CommandLine
{
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption simulated{
        QStringLiteral("simulated-line"),
        QStringLiteral("Use the simulated controller line instead of a serial device.")};

    CommandLine() : help(parser.addHelpOption()), version(parser.addVersionOption())
    {
        parser.setApplicationDescription(
            QStringLiteral("Composes and plays motion sequences on serial servo controllers."));
        parser.addOption(simulated);
    }
};

// --help and --version print and end the program before the window system is
// reached, so that they work without a display. Anything the parser does not
// know (a Qt option such as -platform, or an error) is left to the normal path.
void answerHelpOrVersion(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine line;
    if (!line.parser.parse(arguments))
        return;
    if (!line.parser.isSet(line.help) && !line.parser.isSet(line.version))
        return;
    const QCoreApplication core(argc, argv);
    line.parser.process(core); // prints and exits
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("kavrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    answerHelpOrVersion(argc, argv);

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kavrel.Kavrel"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("org.kavrel.Kavrel"), kavrel::artwork::programIcon()));

    CommandLine line;
    line.parser.process(app);

    kavrel::MainWindow::Options options;
    options.simulatedLine = line.parser.isSet(line.simulated);
    kavrel::MainWindow window(options);
    window.startUp();
    return app.exec();
}
