#pragma once

#include "serial/ServoMonitor.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

namespace kavrel {

struct RobotConfig;

// The servo monitor's gauges: one per servo of the units in use, grouped by
// unit under a heading, units side by side as the width allows and below one
// another (the widget grows; a scroll area shows it). A gauge gives the
// servo's caption in full (wrapped when long), its range 0 to 254 with the
// positions outside its lower and upper limit hatched, its home position
// marked beneath, and the position its unit holds now as a fill with a
// needle and a number ("-" while none is known).
//
// Painted with QPainter from the palette; a new position repaints only the
// gauges that changed.
class ServoGauges : public QWidget
{
    Q_OBJECT
public:
    explicit ServoGauges(QWidget* parent = nullptr);

    // Takes the captions, limits, homes and the number of units; lays the
    // gauges out again only when one of them changed.
    void setConfig(const RobotConfig& config);
    // The positions to show, per servo 0..255 (-1: none known).
    void setPositions(const std::array<int, 256>& positions);

    int units() const { return units_; }
    const std::array<int, 256>& positions() const { return positions_; }
    // Where a servo's gauge lies (empty for a servo of no unit in use), and
    // where its needle would stand for `position`.
    QRect gaugeRect(int servo) const;
    int needleX(int servo, int position) const;
    // The heading of a unit 1..units().
    QRect headingRect(int unit) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The gauges were laid out anew for other captions, units or font.
    void relaidOut();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Gauge
    {
        QRect whole;   // the gauge's row
        QRect caption; // its caption, wrapped
        QRect track;   // the 0..254 scale
        QRect number;  // the position in figures
    };
    struct Metrics
    {
        int pad, gap, row, track, captionWidth, numberWidth, minBlock, heading;
    };
    Metrics metrics() const;
    // Lays the gauges out for `width`; returns the height they need.
    int layOut(int width, std::vector<Gauge>* gauges, std::vector<QRect>* headings) const;
    void relayout();
    int xOf(const Gauge& g, int position) const;
    void paintGauge(QPainter& p, const Gauge& g, int servo, const QRegion& region) const;
    QRect dirtyRect(const Gauge& g) const
    {
        return g.track.united(g.number).adjusted(-2, -2, 2, 2);
    }

    int units_ = 0;
    std::array<QString, 256> captions_;
    std::array<ServoMonitor::Scale, 256> scales_{};
    std::array<int, 256> positions_;
    std::vector<Gauge> gauges_;
    std::vector<QRect> headings_;
};

} // namespace kavrel
