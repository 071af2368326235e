#pragma once

#include <QFont>
#include <QRect>

class QDialog;
class QWidget;

namespace kavrel::dialogmetrics {

// The configuration dialogs are laid out in twips like the main window: a
// fixed tool window (no minimise or maximise button, no task bar entry)
// whose area below the menu bar is width x height twips, plus extraPixels
// (the menu bar's height and any growth or shrinking of the controls).
double dpiOf(const QWidget& w);
void makeToolWindow(QDialog& d, double dpi, int widthTwips, int heightTwips, int extraPixels);
// The height a dialog opened over w may take: the available height of w's
// screen less room for the window's title bar and frame.
int roomOnScreen(const QWidget& w);
// Places a widget at left, top, width x height twips.
void place(QWidget* w, double dpi, int left, int top, int width, int height);
// The 8 point face of the controls and the 9.75 point face of the
// instruction labels.
QFont controlFont();
QFont labelFont();

} // namespace kavrel::dialogmetrics
