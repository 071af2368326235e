/*
 * Measures captions in pixels to pick one width for a column of labels, and elides a single
 * caption that its label has no room for.
 */
#include "ui/CaptionFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace kavrel::captionfit {

int width(const QFontMetrics& fm, const QStringList& captions, int padding, int minimum,
          int maximum)
{
    int widest = 0;
    for (const QString& c : captions)
        widest = std::max(widest, fm.horizontalAdvance(c));
    // A maximum below minimum is raised to minimum, because std::clamp is undefined when its lower
    // bound exceeds the upper one.
    return std::clamp(widest + padding, minimum, std::max(minimum, maximum));
}

void show(QLabel* label, const QString& text)
{
    const QFontMetrics fm = label->fontMetrics();
    const int room =
        label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
    const bool fits = fm.horizontalAdvance(text) <= room;
    label->setText(fits ? text : fm.elidedText(text, Qt::ElideMiddle, room));
    label->setToolTip(fits ? QString() : text);
}

} // namespace kavrel::captionfit
