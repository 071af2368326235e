/*
 * Cuts the text to the label's width at each paint and tooltip request, measuring afresh through
 * textRect(), so no stored short form can go stale after a resize.
 */
#include "ui/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace kavrel {

QRect ElidedLabel::textRect() const
{
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int shift = indent();
    // A negative indent means none was set: with margin 0 and an "x" 8 pixels wide the shift is 4;
    // with margin 4 it is 0 and the rectangle stays.
    if (shift < 0 && frameWidth() > 0)
        shift = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (shift > 0) {
        if (alignment() & Qt::AlignRight)
            r.setRight(r.right() - shift);
        else if (!(alignment() & Qt::AlignHCenter))
            r.setLeft(r.left() + shift);
    }
    return r;
}

QString ElidedLabel::shownText() const
{
    // Text that fits comes back unchanged, which the comparisons with text() rely on.
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

bool ElidedLabel::event(QEvent* event)
{
    // The whole text as the tooltip, unless a tooltip of its own was set.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Used up even when nothing is shown, so QLabel does not handle it too.
        return true;
    }
    return QLabel::event(event);
}

} // namespace kavrel
