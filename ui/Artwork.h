#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

class QPainter;
class QRectF;

namespace kavrel::artwork {

// The program's logo, a jointed arm over a servo horn, painted into any
// rectangle (portrait, as in the table's corner cell).
void paintLogo(QPainter& p, const QRectF& r);
// The logo as a picture of `size` logical pixels for a screen of the given
// device pixel ratio.
QPixmap logo(QSize size, qreal devicePixelRatio = 1.0);

// The program's icon: the arm on a round badge, at the usual sizes.
void paintIcon(QPainter& p, const QRectF& r);
QIcon programIcon();

} // namespace kavrel::artwork
