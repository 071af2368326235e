#include "ui/MainWindow.h"

#include "core/Session.h"

namespace kavrel {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(programTitle());
    resize(900, 700);
}

} // namespace kavrel
