#include "ui/DialogMetrics.h"

#include "ui/Twips.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>

namespace kavrel::dialogmetrics {

double dpiOf(const QWidget& w)
{
    const QScreen* s = w.screen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

void makeToolWindow(QDialog& d, double dpi, int widthTwips, int heightTwips, int menuBarPixels)
{
    d.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                     Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    d.setModal(true);
    d.setFixedSize(twips::toPixels(widthTwips, dpi),
                   twips::toPixels(heightTwips, dpi) + menuBarPixels);
}

void place(QWidget* w, double dpi, int left, int top, int width, int height)
{
    w->setGeometry(twips::toPixels(left, dpi), twips::toPixels(top, dpi),
                   twips::toPixels(width, dpi), twips::toPixels(height, dpi));
}

namespace {

QFont sansSerif(double points)
{
    QFont f = QApplication::font();
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                   QStringLiteral("Noto Sans"), f.family()});
    f.setPointSizeF(points);
    return f;
}

} // namespace

QFont controlFont()
{
    return sansSerif(8.0);
}

QFont labelFont()
{
    return sansSerif(9.75);
}

} // namespace kavrel::dialogmetrics
