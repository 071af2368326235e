#pragma once

#include "core/SessionState.h"

#include <QGroupBox>
#include <array>
#include <cstdint>

class QLabel;
class QSlider;

namespace kavrel {

class DragPanelEvents;

// One bar of the drag panel (picDrag): a plain coloured box that takes the
// focus and reports mouse, key and focus events. A shade from its left end
// and a needle mark the position its servo's unit holds now (the servo
// monitor's reading), 0 at the left end and 254 at the right.
class DragBar : public QWidget
{
    Q_OBJECT
public:
    DragBar(int index, QWidget* parent);
    int index() const { return index_; }
    void setEvents(DragPanelEvents* events) { events_ = events; }
    void setDpi(double dpi) { dpi_ = dpi; }
    // Background colours of the highlights, 0xRRGGBB.
    static constexpr std::uint32_t White = 0xFFFFFF;
    static constexpr std::uint32_t LightGreen = 0xC0FFC0;
    static constexpr std::uint32_t LightRed = 0xFFC0C0;

    void setHighlight(BarHighlight h);
    void setColour(std::uint32_t rgb);
    std::uint32_t colour() const { return rgb_; }
    // The servo's position now, -1 while none is known (no mark).
    void setPosition(int position);
    int position() const { return position_; }
    // Where the needle of `position` stands, in the bar's pixels.
    int markX(int position) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    double xTwips(const QMouseEvent* e) const;

    int index_;
    DragPanelEvents* events_ = nullptr;
    double dpi_ = 96.0;
    std::uint32_t rgb_ = 0xffffff;
    int position_ = -1;
};

// The "Move" frame (grdMove): the unit slider sldSSC, the labels dragLabel(0..7)
// and the bars dragBar(0..7), placed in twips.
class DragPanelWidget : public QGroupBox
{
    Q_OBJECT
public:
    explicit DragPanelWidget(QWidget* parent = nullptr);
    void setEvents(DragPanelEvents* events);
    void applyMetrics(double dpi);

    QSlider* unitSlider() const { return slider_; }
    QLabel* label(int i) const { return labels_[static_cast<std::size_t>(i)]; }
    DragBar* bar(int i) const { return bars_[static_cast<std::size_t>(i)]; }
    // Sets the slider without reporting a user change.
    void setUnitSlider(int value, int maximum);
    // The caption beside bar i. The labels are as wide as the longest of the
    // eight captions needs (within LabelMaxTwips, the bars giving up the room);
    // a longer caption is elided in the middle, its whole text the tooltip.
    void setCaption(int i, const QString& caption);
    const QString& caption(int i) const { return captions_[static_cast<std::size_t>(i)]; }

    static constexpr int LabelMaxTwips = 1200;

private:
    void fitLabels();

    QSlider* slider_;
    std::array<QLabel*, 8> labels_{};
    std::array<QString, 8> captions_{};
    double dpi_ = 96.0;
    std::array<DragBar*, 8> bars_{};
    DragPanelEvents* events_ = nullptr;
    bool settingSlider_ = false;
};

} // namespace kavrel
