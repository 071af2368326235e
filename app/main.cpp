#include "ui/Artwork.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavrel"));
    QApplication::setApplicationName(QStringLiteral("kavrel"));
    QApplication::setApplicationVersion(QStringLiteral("3.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kavrel.Kavrel"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("org.kavrel.Kavrel"), kavrel::artwork::programIcon()));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Composes and plays motion sequences on serial servo controllers."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption simulated(
        QStringLiteral("simulated-line"),
        QStringLiteral("Use the simulated controller line instead of a serial device."));
    parser.addOption(simulated);
    parser.process(app);

    kavrel::MainWindow::Options options;
    options.simulatedLine = parser.isSet(simulated);
    kavrel::MainWindow window(options);
    window.startUp();
    return app.exec();
}
