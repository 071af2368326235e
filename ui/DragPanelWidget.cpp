/*
 * Shows eight servo bars with captions and a unit slider, and turns raw Qt input into
 * DragPanelEvents calls. A bar translates pixels, keys and buttons and passes them on with its
 * index; it does not change its own position or colour in response. Those come back from outside
 * through setPosition and setHighlight. The panel hands the listener and the dpi to its bars, so
 * both should be set through the panel to keep them in step.
 */
#include "ui/DragPanelWidget.h"

#include "ui/CaptionFit.h"
#include "ui/DragPanelEvents.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyleOptionFrame>
#include <algorithm>

namespace kavrel {

namespace {
// Opening a popup or menu, or switching windows, moves the focus without the user choosing another
// bar. The listener is not told of such changes, so it sees no loss or gain of the bar.
bool forwardsFocus(Qt::FocusReason r)
{
    return r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason &&
           r != Qt::MenuBarFocusReason;
}
} // namespace

DragBar::DragBar(int index, QWidget* parent) : QWidget(parent), index_(index)
{
    setObjectName(QStringLiteral("picDrag%1").arg(index));
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips erasing the background, which holds as long as paintEvent fills the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DragBar::setHighlight(BarHighlight h)
{
    switch (h) {
    case BarHighlight::Plain:
        setColour(White);
        break;
    case BarHighlight::Active:
        setColour(LightGreen);
        break;
    case BarHighlight::Cut:
        setColour(LightRed);
        break;
    }
}

void DragBar::setColour(std::uint32_t rgb)
{
    if (rgb_ == rgb)
        return;
    rgb_ = rgb;
    update();
}

void DragBar::setPosition(int position)
{
    if (position_ == position)
        return;
    position_ = position;
    update();
}

int DragBar::markX(int position) const
{
    // Inside the two-pixel border.
    return 2 + std::clamp(position, 0, 254) * std::max(width() - 5, 1) / 254;
}

void DragBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(static_cast<QRgb>(rgb_)));
    // A negative position leaves out both shade and needle. The needle is three pixels wide,
    // centred on x, and is painted after the shade so that it stays dark.
    if (position_ >= 0) {
        // The bar keeps its highlight colour under a light shade.
        const int x = markX(position_);
        p.fillRect(QRect(QPoint(1, 1), QPoint(x, height() - 2)), QColor(0, 0, 0, 34));
        p.fillRect(QRect(x - 1, 1, 3, height() - 2), QColor(40, 40, 40));
    }
    // A sunken border as the picture boxes of the design had.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(1, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 1, width() - 1, height() - 1);
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

double DragBar::xTwips(const QMouseEvent* e) const
{
    return twips::fromPixels(e->position().x(), dpi_);
}

void DragBar::mousePressEvent(QMouseEvent* e)
{
    // Taking the focus first lets barGotFocus reach the listener before barMouseDown.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (events_)
        events_->barMouseDown(index_, keys::buttonMask(e->button()),
                              keys::shiftMask(e->modifiers()), xTwips(e));
    e->accept();
}

void DragBar::mouseMoveEvent(QMouseEvent* e)
{
    // A move has no button of its own, so the held buttons are sent. Mouse tracking is left off,
    // so moves arrive while a button is down.
    if (events_)
        events_->barMouseMove(index_, keys::buttonMask(e->buttons()),
                              keys::shiftMask(e->modifiers()), xTwips(e));
    e->accept();
}

void DragBar::keyPressEvent(QKeyEvent* e)
{
    if (events_)
        events_->barKeyDown(index_, keys::virtualKey(*e), keys::shiftMask(e->modifiers()));
    // Accepted even without a listener, so that keys do not travel on to the parent widget.
    e->accept();
}

void DragBar::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // The dotted focus frame must be redrawn even when the reason is one that is not forwarded.
    update();
    if (events_ && forwardsFocus(e->reason()))
        events_->barGotFocus(index_);
}

void DragBar::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
    if (events_ && forwardsFocus(e->reason()))
        events_->barLostFocus(index_);
}

bool DragBar::focusNextPrevChild(bool next)
{
    // Tab is handled here by moving the focus, before keyPressEvent, so it normally does not
    // appear as barKeyDown.
    return QWidget::focusNextPrevChild(next);
}

DragPanelWidget::DragPanelWidget(QWidget* parent) : QGroupBox(QStringLiteral("Move"), parent)
{
    setObjectName(QStringLiteral("grdMove"));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("sldSSC"));
    slider_->setRange(1, 2);
    slider_->setValue(1);
    slider_->setPageStep(1);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setTickInterval(1);
    slider_->setEnabled(false);
    slider_->setToolTip(QStringLiteral("SSC unit shown by the bars"));
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        if (!settingSlider_ && events_)
            events_->unitChanged(v);
    });
    for (int i = 0; i < 8; ++i) {
        // The stored captions start equal to the label texts, which setCaption relies on when it
        // ignores an unchanged caption.
        captions_[static_cast<std::size_t>(i)] = QString::number(i + 1);
        auto* l = new QLabel(captions_[static_cast<std::size_t>(i)], this);
        l->setObjectName(QStringLiteral("lblMove%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        labels_[static_cast<std::size_t>(i)] = l;
        auto* b = new DragBar(i, this);
        bars_[static_cast<std::size_t>(i)] = b;
        l->setBuddy(b);
    }
}

void DragPanelWidget::setEvents(DragPanelEvents* events)
{
    // The listener is not owned: it must outlive its use here or be replaced with null, which
    // silences the panel and its bars.
    events_ = events;
    for (DragBar* b : bars_)
        b->setEvents(events);
}

void DragPanelWidget::setUnitSlider(int value, int maximum)
{
    // The flag covers setMaximum as well, since lowering the maximum from 2 to 1 can itself change
    // the value and emit valueChanged. The maximum goes first so that a larger new value is not
    // cut to the old limit.
    settingSlider_ = true;
    slider_->setMaximum(std::max(maximum, 1));
    slider_->setValue(value);
    settingSlider_ = false;
}

void DragPanelWidget::applyMetrics(double dpi)
{
    dpi_ = dpi;
    auto px = [dpi](int t) { return twips::toPixels(t, dpi); };
    slider_->setGeometry(px(120), px(240), px(2175), px(495));
    // The bars need the same dpi to report pointer positions in the twips they were laid out with.
    for (DragBar* b : bars_)
        b->setDpi(dpi);
    fitLabels();
}

void DragPanelWidget::setCaption(int i, const QString& caption)
{
    QString& c = captions_[static_cast<std::size_t>(i)];
    if (c == caption)
        return;
    c = caption;
    fitLabels();
}

void DragPanelWidget::fitLabels()
{
    // The design: labels 420 twips wide at 30, bars from 480 to 2295.
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    const QFontMetrics fm = labels_[0]->fontMetrics();
    const QStringList all(captions_.begin(), captions_.end());
    const int labelWidth =
        captionfit::width(fm, all, fm.averageCharWidth(), px(420), px(LabelMaxTwips));
    // The right edge stays fixed and the bar pays for a wider label. At 96 dpi a 28 pixel label
    // gives a bar from 32 to 153, 121 wide; the widest label, 80 pixels, leaves a bar 69 wide
    // starting at 84.
    const int barLeft = px(30) + labelWidth + px(30);
    const int barRight = px(480) + px(1815);
    for (int i = 0; i < 8; ++i) {
        QLabel* l = labels_[static_cast<std::size_t>(i)];
        l->setGeometry(px(30), px(960 + 360 * i), labelWidth, px(255));
        captionfit::show(l, captions_[static_cast<std::size_t>(i)]);
        bars_[static_cast<std::size_t>(i)]->setGeometry(barLeft, px(840 + 360 * i),
                                                        barRight - barLeft, px(375));
    }
}

} // namespace kavrel
