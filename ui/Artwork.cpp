/*
 * Draws the program's logo and icon from shapes measured as fractions of the target rectangle, so
 * they can be painted at different sizes. Both use paintArm, to which paintLogo and paintIcon pass
 * a square and the colours; logo and programIcon run these painters on transparent pixmaps.
 * paintArm leaves its pen and brush changed and does not turn on antialiasing, so its callers do
 * that and wrap the work in save and restore.
 */
#include "ui/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace kavrel::artwork {

namespace {

const QColor kNavy(0x1f, 0x3a, 0x5f);
const QColor kSteel(0xd8, 0xe2, 0xec);
const QColor kAmber(0xf2, 0xa9, 0x00);
const QColor kGreen(0x3c, 0xa0, 0x5a);

// The arm: a base, two links and a gripper, inside a square of side s at o.
void paintArm(QPainter& p, QPointF o, qreal s, const QColor& link, const QColor& joint)
{
    // With y growing downwards, a square of side 100 at the origin puts the base at (30, 86), the
    // elbow at (38, 42) and the wrist at (76, 26).
    const QPointF base(o.x() + 0.30 * s, o.y() + 0.86 * s);
    const QPointF elbow(o.x() + 0.38 * s, o.y() + 0.42 * s);
    const QPointF wrist(o.x() + 0.76 * s, o.y() + 0.26 * s);

    // The foot of the arm.
    p.setPen(Qt::NoPen);
    p.setBrush(link);
    p.drawRoundedRect(QRectF(o.x() + 0.10 * s, o.y() + 0.84 * s, 0.42 * s, 0.10 * s), 0.03 * s,
                      0.03 * s);

    QPen pen(link, 0.11 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(base, elbow);
    p.drawLine(elbow, wrist);

    // Gripper fingers.
    QPen finger(link, 0.05 * s, Qt::SolidLine, Qt::RoundCap);
    p.setPen(finger);
    p.drawLine(wrist, QPointF(wrist.x() + 0.14 * s, wrist.y() - 0.10 * s));
    p.drawLine(wrist, QPointF(wrist.x() + 0.16 * s, wrist.y() + 0.06 * s));

    // Joints: servo horns.
    p.setPen(Qt::NoPen);
    p.setBrush(joint);
    // Drawn last, so that the circles cover the ends of the links; at 0.14 s across they are wider
    // than the 0.11 s links.
    for (const QPointF& j : {base, elbow, wrist})
        p.drawEllipse(j, 0.07 * s, 0.07 * s);
}

} // namespace

void paintLogo(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(r.topLeft(), r.bottomLeft());
    bg.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
    bg.setColorAt(1, kSteel);
    p.fillRect(r, bg);

    // The square takes at most 72% of the height, to leave room for the name. In a 54 by 69
    // rectangle the side is 49.68, and the foot ends at about 73% of the height, above the rule at
    // 76%.
    const qreal side = std::min(r.width(), r.height() * 0.72);
    const QPointF o(r.center().x() - side / 2, r.top() + r.height() * 0.05);
    paintArm(p, o, side, kNavy, kAmber);

    // The name under the arm.
    QFont f = p.font();
    f.setBold(true);
    // The lower bound keeps the size positive, as setPixelSize requires, even in a tiny rectangle;
    // a height of 69 gives 11.
    f.setPixelSize(std::max(6, static_cast<int>(r.height() * 0.16)));
    p.setFont(f);
    p.setPen(kNavy);
    const QRectF textBox(r.left(), r.top() + r.height() * 0.76, r.width(), r.height() * 0.22);
    p.drawText(textBox, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("KAVREL"));

    // A thin green rule between picture and name.
    p.setPen(QPen(kGreen, std::max(1.0, r.height() * 0.02)));
    // The same 0.76 as the top of textBox; the two must change together.
    const qreal y = r.top() + r.height() * 0.76;
    p.drawLine(QPointF(r.left() + r.width() * 0.15, y), QPointF(r.right() - r.width() * 0.15, y));
    p.restore();
}

QPixmap logo(QSize size, qreal devicePixelRatio)
{
    QPixmap pm(size * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintLogo(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return pm;
}

void paintIcon(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(r.width(), r.height());
    // In a rectangle that is not square, the badge is centred along the longer side.
    const QRectF sq(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    QLinearGradient bg(sq.topLeft(), sq.bottomRight());
    bg.setColorAt(0, QColor(0x2d, 0x55, 0x8a));
    bg.setColorAt(1, kNavy);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(sq.adjusted(s * 0.02, s * 0.02, -s * 0.02, -s * 0.02), s * 0.2, s * 0.2);
    // The arm gets 80% of the badge, leaving a 10% margin around its square: 6.4 on each side when
    // s is 64.
    const qreal inner = s * 0.8;
    paintArm(p, QPointF(sq.left() + (s - inner) / 2, sq.top() + (s - inner) / 2), inner,
             QColor(Qt::white), kAmber);
    p.restore();
}

QIcon programIcon()
{
    QIcon icon;
    // The icon is painted anew for each size instead of being scaled from one picture.
    for (int px : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm(px, px);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintIcon(p, QRectF(0, 0, px, px));
        // Painting must be finished before the icon takes its copy of the pixmap.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace kavrel::artwork
