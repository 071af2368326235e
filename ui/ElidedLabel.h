#pragma once

#include <QLabel>

namespace kavrel {

// A one-line label that, when its text does not fit, shows as much of it as
// fits followed by an ellipsis, and the whole text as its tooltip. text()
// stays the whole text. For plain text only.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // What the label shows at its present width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Where the text goes: the contents less the margin and the indent a
    // framed label keeps, as QLabel lays it out.
    QRect textRect() const;
};

} // namespace kavrel
