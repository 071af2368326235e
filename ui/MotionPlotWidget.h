#pragma once

#include "core/MotionPlotModel.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;

namespace kavrel {

struct RobotConfig;

// The motion plot: the position of the chosen servos against time, from the
// stream Play would send (MotionPlotModel), reduced to one position range per
// pixel column. Step boundaries are vertical lines with the step numbers and
// labels, steps the line cannot carry have a tinted band, the shown servos'
// limits are dashed lines. Hovering tells servo, time, position and step; the
// wheel zooms the time axis, a drag pans it, a click picks the step under the
// pointer (stepClicked; the window hands it to the logic).
class MotionPlotWidget : public QWidget
{
    Q_OBJECT
public:
    MotionPlotWidget(MotionPlotModel& model, const RobotConfig& config, QWidget* parent = nullptr);

    // Servo numbers (0-based) to show, in the order of their colours.
    void setServos(std::vector<int> servos);
    const std::vector<int>& servos() const { return servos_; }

    // The time window shown, in seconds from the stream's start.
    double viewFrom() const { return from_; }
    double viewTo() const { return to_; }
    void setView(double from, double to);
    // Shows the whole stream again (also after every rebuild until the user
    // zooms or pans).
    void fitAll();

    // The playhead at `seconds` into the stream; negative hides it.
    void setPlayhead(double seconds);
    double playhead() const { return playhead_; }

    // Draws the plot onto any paint device of `size` (the export), the
    // playhead over everything else inside the frame.
    void render(QPainter& p, const QSize& size) const;
    // What hovering at `pos` tells; empty outside the plot or without data.
    QString hoverText(const QPoint& pos) const;
    // The seconds shown at x, and the x of a moment.
    double timeAt(double x) const;
    double xAt(double seconds) const;
    // The plot area inside the widget.
    QRect plotArea() const { return plotArea(size()); }

    QSize sizeHint() const override { return {640, 320}; }
    QSize minimumSizeHint() const override { return {240, 140}; }

    static QColor servoColour(int index);

Q_SIGNALS:
    // The step whose table column is `column` was clicked.
    void stepClicked(int column);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    QRect plotArea(const QSize& size) const;
    double timeAt(double x, const QRect& area) const;
    double xAt(double seconds, const QRect& area) const;
    void dataChanged();
    double totalSeconds() const;
    // Everything but the playhead.
    void renderScene(QPainter& p, const QSize& size) const;
    void drawPlayhead(QPainter& p, const QRect& area) const;

    MotionPlotModel& model_;
    const RobotConfig& config_;
    std::vector<int> servos_;
    double from_ = 0;
    double to_ = 1;
    bool fitted_ = true;
    double playhead_ = -1;
    QPoint pressAt_;
    double pressFrom_ = 0;
    double pressTo_ = 1;
    bool dragging_ = false;
    bool pressed_ = false;
    // While the playhead is shown: the rest of the plot as last drawn, and
    // what it was drawn from.
    QPixmap scene_;
    std::shared_ptr<const MotionPlotModel::Data> sceneData_;
    std::pair<double, double> sceneView_;
    std::vector<int> sceneServos_;
};

} // namespace kavrel
