#pragma once

#include <QString>
#include <QStringList>

class QFontMetrics;
class QLabel;

namespace kavrel::captionfit {

// Servo captions are shown whole where they are named: the room for them is
// as wide as the widest caption needs (its text plus padding, in pixels),
// never narrower than minimum, nor wider than maximum; beyond that the caption
// is elided in the middle, so that "Shoulder L" and "Shoulder R" still differ,
// and its whole text is the tooltip.
int width(const QFontMetrics& fm, const QStringList& captions, int padding, int minimum,
          int maximum);

// Shows text in the label as far as the label's width allows: whole, or
// elided in the middle with the whole text as its tooltip.
void show(QLabel* label, const QString& text);

} // namespace kavrel::captionfit
