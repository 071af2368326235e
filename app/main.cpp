#include "ui/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    kavrel::MainWindow window;
    window.show();
    return app.exec();
}
