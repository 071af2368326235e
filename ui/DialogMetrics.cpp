/*
 * Supplies the shared measurements of the configuration dialogs: twips are turned into pixels for
 * a given dpi, and fonts and window flags are set in one place so that the dialogs look alike.
 */
#include "ui/DialogMetrics.h"

#include "ui/Twips.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <limits>

namespace kavrel::dialogmetrics {

double dpiOf(const QWidget& w)
{
    const QScreen* s = w.screen();
    // 96 stands in for a missing screen or a dpi of zero or less, which would collapse the layout.
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

void makeToolWindow(QDialog& d, double dpi, int widthTwips, int heightTwips, int extraPixels)
{
    // CustomizeWindowHint turns off the default title bar hints, leaving those listed. Changing
    // flags hides a visible window, so this belongs before showing it.
    d.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                     Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    d.setModal(true);
    d.setFixedSize(twips::toPixels(widthTwips, dpi),
                   twips::toPixels(heightTwips, dpi) + extraPixels);
}

int roomOnScreen(const QWidget& w)
{
    const QScreen* s = w.screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    // With no screen at all the height is unlimited, so a caller comparing against it shrinks
    // nothing.
    if (!s)
        return std::numeric_limits<int>::max();
    // The frame is not known before the window is shown: leave room for a
    // title bar of two text lines and a frame around it.
    const QStyle* st = w.style();
    const int frame = 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &w);
    const int title = std::max(st->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w),
                               2 * w.fontMetrics().height());
    return s->availableGeometry().height() - title - frame;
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
    // Families are tried in order; the application's own family comes last as the fallback.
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
